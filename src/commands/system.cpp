// NOTE from the lead: `force_exit` is registered once, with the other synchronous arms in
// src/commands/files.cpp (two registrations of one name stop the program at start-up). Keep this
// file empty or delete it.
