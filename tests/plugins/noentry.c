/* A shared object that defines none of the entries the program looks for. */
int velm_test_noentry(void) { return 7; }
