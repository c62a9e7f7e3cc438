#pragma once

// Files and processes: where the program runs from, the user's folders, the
// Trash, copying, and starting programs.

#include <memory>

namespace platform {

class Files {
public:
    virtual ~Files() = default;
};

std::unique_ptr<Files> createFiles();

} // namespace platform
