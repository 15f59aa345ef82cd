#include "setting/test_memory.h"

#include <algorithm>

#include "setting/section.h"
#include "text/text.h"

namespace setting {
class memory_section : public storage {
public:
    memory_section(const memory& owner, std::string name) : _owner(owner), _name(std::move(name)) {}

    std::string read(_str key) const override
    {
        std::lock_guard hold(_owner._lock);
        if (auto* s = find()) {
            for (auto& [k, v] : s->values) {
                if (k == key.c_str()) return v;
            }
        }
        return {};
    }

    void write(_str key, std::string_view value) override
    {
        std::lock_guard hold(_owner._lock);
        auto* s = find();
        if (!s) s = &_owner._sections.emplace_back(memory::section{_name, {}});
        for (auto& [k, v] : s->values) {
            if (k == key.c_str()) {
                if (v != value) {
                    v = value;
                    ++_owner._writes;
                }
                return;
            }
        }
        s->values.emplace_back(key.c_str(), value);
        ++_owner._writes;
    }

    void erase(_str key) override
    {
        std::lock_guard hold(_owner._lock);
        if (auto* s = find()) {
            std::erase_if(s->values, [&](auto& value) { return value.first == key.c_str(); });
        }
    }

    std::vector<std::string> keys() const override
    {
        std::lock_guard hold(_owner._lock);
        std::vector<std::string> keys;
        if (auto* s = find()) {
            for (auto& value : s->values) keys.push_back(expand_env(value.first));
        }
        return keys;
    }

    std::vector<std::pair<std::string, std::string>> values() const override
    {
        std::lock_guard hold(_owner._lock);
        std::vector<std::pair<std::string, std::string>> values;
        if (auto* s = find()) {
            for (auto& [k, v] : s->values) values.emplace_back(expand_env(k), v);
        }
        return values;
    }

    void replace(const std::vector<std::pair<std::string, std::string>>& values) override
    {
        std::lock_guard hold(_owner._lock);
        auto* s = find();
        if (values.empty()) {
            if (!s) return;
            std::erase_if(_owner._sections, [&](auto& section) { return &section == s; });
        } else if (!s) {
            _owner._sections.push_back(memory::section{_name, values});
        } else if (s->values != values) {
            s->values = values;
        } else {
            return;
        }
        ++_owner._writes;
    }

private:
    memory::section* find() const
    {
        for (auto& s : _owner._sections) {
            if (same_section(s.name, _name)) return &s;
        }
        return nullptr;
    }

    const memory& _owner;
    std::string _name;
};
} // namespace setting

std::unique_ptr<setting::storage> setting::memory::storage(_str name) const
{
    return std::make_unique<memory_section>(*this, name.c_str());
}

std::vector<std::string> setting::memory::sections()
{
    std::lock_guard hold(_lock);
    std::vector<std::string> names;
    for (auto& s : _sections) names.push_back(expand_env(s.name));
    return names;
}

void setting::memory::erase(_str name)
{
    std::lock_guard hold(_lock);
    std::erase_if(_sections, [&](auto& s) { return same_section(s.name, name.c_str()); });
}

int setting::memory::writes() const
{
    std::lock_guard hold(_lock);
    return _writes;
}
