#pragma once

// Hands the process's unlinked files (a spill file, say) to a child that holds them until the
// process has ended, and then lets them go. The file system frees a large file's blocks at its
// last close, a second or more for a few gigabytes, and the process would otherwise live on
// that long after its window has gone. The child keeps nothing else of the process and ends as
// soon as the files are freed. Called once, as the process is about to end; where no child can
// be started, the process frees them itself.
void HandOffUnlinkedFiles();
