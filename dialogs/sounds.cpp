/*
 * Walks the event subkeys by index, keeps those with a non-empty current sound and a label, and
 * notes the label of `current` on the way.
 */
#include "dialogs/sounds.h"

namespace {
const std::string events = "AppEvents\\Schemes\\Apps\\.Default";
const std::string labels = "AppEvents\\EventLabels\\";

std::string label(const std::string& event, const sound_registry& registry)
{
    const std::string key = labels + event;
    if (auto reference = registry.value(key, "DispFileName"); reference && !reference->empty())
        if (auto text = registry.indirect(*reference)) return *text;
    return registry.value(key, "").value_or("");
}
} // namespace

std::string list_system_sounds(sound_table& table, const std::string& current,
                               const sound_registry& registry)
{
    table.clear();
    std::string shown = current;
    for (unsigned i = 0;; ++i) {
        auto event = registry.subkey(events, i);
        if (!event || event->empty()) break;
        // Drops names such as ".Default"; `continue` still advances the index.
        if ((*event)[0] == '.') continue;
        auto sound = registry.value(events + "\\" + *event + "\\.Current", "");
        if (!sound || sound->empty()) continue;
        std::string name = label(*event, registry);
        if (name.empty()) continue;
        // Of two events with one label the later wins here, while `shown` below still works for
        // either.
        table[name] = *event;
        if (*event == current) shown = name;
    }
    return shown;
}
