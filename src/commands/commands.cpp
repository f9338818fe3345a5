#include "commands/commands.h"

namespace velm {

// TODO: CsvFile.path := empty.
void ForgetCsvFile() {}
// TODO: close the open CSV file; delete it when it is a temporary copy.
void CloseCsvFile() {}

}  // namespace velm
