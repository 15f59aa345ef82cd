// The settings repository over an INI file, read and written only through the system's
// private-profile functions, so their rules for comments, spaces and quotes apply. A
// section name, key or value with a line break cannot be written and is lost.
#pragma once

#include <memory>
#include <string>

#include "setting/repository.h"

namespace setting {
class _profile : public repository {
public:
    // An empty file name gives a repository without a watch.
    explicit _profile(std::string file) : _file(std::move(file)) {}
    ~_profile() override;
    _profile(const _profile&) = delete;
    _profile& operator=(const _profile&) = delete;

    std::unique_ptr<setting::storage> storage(_str name) const override;
    std::vector<std::string> sections() override;
    void erase(_str name) override;
    std::string reserved() override { return "]"; }
    // Throws win32::error when the file cannot be opened.
    std::unique_ptr<setting::watch> watch() const override;

private:
    std::string _file;
};
} // namespace setting
