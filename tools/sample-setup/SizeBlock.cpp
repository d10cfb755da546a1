// A block of fixed size in the sample setup's image. Real setup packages are
// megabytes; with this block the sample stays above a megabyte whatever the
// build's flags (a ThreadSanitizer build with little debug information made
// it 400 KB), so that a download of it takes many reads and the tests can
// cut, stall or fill a disk part-way through it.
#include <cstddef>

// External linkage keeps the block in the image although nothing reads it.
extern const unsigned char kSizeBlock[];
const unsigned char kSizeBlock[std::size_t{1} << 20] = {1};
