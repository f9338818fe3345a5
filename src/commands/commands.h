// The command set: the calls the core makes.
#pragma once

namespace velm {

void ClearUserCommands();
// The CSV file name emptied.
void ForgetCsvFile();
// Closes an open CSV file and deletes a temporary copy.
void CloseCsvFile();

}  // namespace velm
