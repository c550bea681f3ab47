#include "run_frame/records.hpp"

#include <stdexcept>
#include <string>

#include "run_frame/text.hpp"

namespace run_frame {

json DesiredFilesCli::to_dict() const {
    json map = json::object();
    map["favorites_var"] = favorites_var;
    map["default_plugins_var"] = default_plugins_var;
    map["selected_var_files_var"] = selected_var_files_var;
    map["saves_files"] = saves_files;
    map["appearance_presets"] = appearance_presets;
    map["to_hide"] = to_hide;
    map["to_unhide"] = to_unhide;
    map["n_random_favs"] = n_random_favs;
    return map;
}

std::string DesiredFilesCli::text_form() const { return run_frame::text_form(to_dict()); }

DesiredFilesCli DesiredFilesCli::from_json(const json& payload) {
    if (!payload.is_object()) {
        throw std::runtime_error("The payload is not a JSON object but " + std::string(payload.type_name()));
    }
    DesiredFilesCli record;
    auto list_value = [](const json& value) { return value.is_null() ? json::array() : value; };
    for (const auto& [key, value] : payload.items()) {
        if (key == "favorites_var")
            record.favorites_var = list_value(value);
        else if (key == "default_plugins_var")
            record.default_plugins_var = list_value(value);
        else if (key == "selected_var_files_var")
            record.selected_var_files_var = list_value(value);
        else if (key == "saves_files")
            record.saves_files = list_value(value);
        else if (key == "appearance_presets")
            record.appearance_presets = list_value(value);
        else if (key == "to_hide")
            record.to_hide = list_value(value);
        else if (key == "to_unhide")
            record.to_unhide = list_value(value);
        else if (key == "n_random_favs")
            record.n_random_favs = value;
        else
            throw std::runtime_error("The payload holds the unexpected key '" + key + "'");
    }
    return record;
}

}  // namespace run_frame
