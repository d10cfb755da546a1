// Symbolic links for tests of paths that lead nowhere.
#include <unistd.h>

#include "support/TestFiles.h"

bool MakeSymbolicLink(const std::string& target, const std::string& link)
{
    return ::symlink(target.c_str(), link.c_str()) == 0;
}
