#include "thin_builder/linking.hpp"

namespace thin_builder {

void link_list_of_files_or_dirs(const std::vector<std::string>&, const std::string&, const std::string&,
                                command_entry::TruncatingLogger&) {}

void link_dir_win(const std::string&, const std::string&) {}

}  // namespace thin_builder
