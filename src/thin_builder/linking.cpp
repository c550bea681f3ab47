#include "thin_builder/linking.hpp"

#include <exception>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "run_frame/guard.hpp"
#include "run_frame/result.hpp"

namespace thin_builder {

void link_list_of_files_or_dirs(const std::vector<std::string>& elements_list, const std::string& src_folder,
                                const std::string& dst_folder, run_frame::TruncatingLogger& logger) {
    for (const std::string& item : elements_list) {
        const std::string src_item = platform::join(src_folder, item);
        const std::string dst_item = platform::join(dst_folder, item);
        if (platform::is_regular_file(src_item)) {
            bool linked = true;
            try {
                platform::hard_link(src_item, dst_item);
            } catch (const std::exception&) {
                // Another drive, or a file system without hard links: the
                // file is copied instead, and only a failed copy is reported.
                linked = false;
            }
            if (!linked) {
                run_frame::guarded("Link non-AddonPackages " + src_item + " error: ", logger, [&] {
                    platform::copy_file_keep_times(src_item, dst_item);
                    logger.info("Copy instead of link: " + src_item);
                });
            }
        } else {
            run_frame::guarded("Junction non-AddonPackages error: ", logger, [&] { link_dir_win(src_item, dst_item); });
        }
    }
}

void link_dir_win(const std::string& src_item, const std::string& dst_item) {
    platform::make_junction(src_item, dst_item);
}

}  // namespace thin_builder
