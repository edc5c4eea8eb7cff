// The crypt code builds its tables and asks the processor about AES and SHA-1 instructions on
// first use, unguarded, as suits the single-threaded reader. A program that encrypts or derives
// keys on several threads calls InitCryptTables first, so that those threads only read them.
#pragma once

// Builds the AES tables of both directions and settles the AES and SHA-1 processor checks; later
// calls do nothing. Only the maker calls it, so the module never links the encryption tables.
void InitCryptTables();
