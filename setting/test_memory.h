// A settings repository held in memory, for tests of code that reads and writes settings
// without a settings file. Values are kept exactly as written; there is no watch.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "setting/repository.h"

namespace setting {
class memory : public repository {
public:
    std::unique_ptr<setting::storage> storage(_str name) const override;
    std::vector<std::string> sections() override;
    void erase(_str name) override;
    std::string reserved() override { return "]"; }
    std::unique_ptr<setting::watch> watch() const override { return nullptr; }

    // How many writes changed a stored value, so a test can tell that an unchanged value
    // was not written again.
    int writes() const;

    struct section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };

private:
    friend class memory_section;
    mutable std::mutex _lock;
    mutable std::vector<section> _sections;
    mutable int _writes = 0;
};
} // namespace setting
