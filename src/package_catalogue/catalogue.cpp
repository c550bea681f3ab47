#include "package_catalogue/catalogue.hpp"

namespace package_catalogue {

ScannedVars find_var_paths(const command_entry::Config&) {
    ScannedVars vars;
    vars.var_list_concatenated = "##";
    vars.dotvar_list_concatenated = "##";
    return vars;
}

bool is_exact_file_name(const ScannedVars& orig_vars, std::string_view dotvar) {
    return orig_vars.dotvar_list_concatenated.find("#" + std::string(dotvar) + "#") != std::string::npos;
}

bool is_dependency_available(const ScannedVars& orig_vars, std::string_view expression) {
    return orig_vars.var_list_concatenated.find(expression) != std::string::npos;
}

}  // namespace package_catalogue
