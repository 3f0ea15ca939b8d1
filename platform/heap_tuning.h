// How this process's heap hands large blocks back to the system.
#pragma once

namespace platform {

// Makes every large block (a quarter MiB or more: the chunks a pack reads and compresses)
// come straight from the system and go back to it when freed, so that the memory a pack
// holds is what it uses, whatever the number of threads. glibc otherwise raises that
// threshold as blocks are freed and keeps freed blocks in each thread's arena: on 15
// cores a pack of one large file peaked at 79 MiB where 20 were in use. Call it once, at
// the start of a program, before its threads start. The Windows heap already hands
// blocks of this size to VirtualAlloc and back: there it does nothing.
void ReturnLargeBlocksToTheSystem();

} // namespace platform
