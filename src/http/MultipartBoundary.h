#pragma once

// A multipart body's boundary, fresh for every body. The boundary keeps the form the
// services have always seen and ends in 128 random bits from the kernel: no field or file,
// whoever wrote it, can hold the boundary line and end its part early.

#include <string>

std::string makeMultipartBoundary();
