// Real windows of the GTK shell under Xvfb (placeholder while being written).
#include <gtest/gtest.h>
