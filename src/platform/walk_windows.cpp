// Windows backend of the folder walk: every folder opened relative to the
// folder above it (the native relative open), listed from its own handle,
// what each entry is read from its listing and its handle, and entries
// deleted through handles opened relative to their folder. Names stay UTF-16
// from the listing to the delete; they are narrowed for paths and messages.
#include "platform/detail/windows.hpp"
#include "platform/detail/windows_handles.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/detail/walk_tree.hpp"
#include "platform/paths.hpp"
#include "platform/walk.hpp"

namespace platform {

using detail::Handle;
using namespace detail::handles;

namespace {

FsError error_of(DWORD error, const char* what, const std::string& path) {
    return FsError("[WinError " + std::to_string(error) + "] " + detail::error_text(error) + ": '" + path + "' (" +
                   what + ")");
}

std::int64_t count_of(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

class WindowsFolder final : public detail::OpenFolder {
public:
    WindowsFolder(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}

    // Reads what the folder is, and its times before anything lists it.
    bool examine(DWORD& error) {
        FILETIME creation, access, write;
        if (!handle_identity(handle_.get(), identity_) || !::GetFileTime(handle_.get(), &creation, &access, &write)) {
            error = ::GetLastError();
            return false;
        }
        times_ = EntryTimes{count_of(access), count_of(write)};
        return true;
    }

    const std::string& path() const override { return path_; }
    const FileIdentity& identity() const override { return identity_; }
    const EntryTimes& times() const override { return times_; }
    HANDLE handle() const { return handle_.get(); }

    void remove(const WalkEntry& entry) override {
        // The walk's root is removed from the folder above it, which was not
        // listed: its name is taken as it stands.
        const bool listed = entry.position < names_.size();
        const std::wstring name = listed ? names_[entry.position] : detail::widen(entry.name);
        const std::string shown = join(path_, entry.name, '\\');
        DWORD error = ERROR_SUCCESS;
        Handle target(open_relative(handle_.get(), name, DELETE | FILE_READ_ATTRIBUTES, error));
        if (!target.valid()) throw error_of(error, "open to remove", shown);
        OwnInfo info;
        if (!own_info(target.get(), info)) throw error_of(::GetLastError(), "read attributes", shown);
        // A real folder goes only when empty; the system refuses it otherwise.
        if (!delete_on_close(target.get(), error)) {
            throw error_of(error, is_real_folder(info) ? "remove folder" : "remove", shown);
        }
        if (!target.close()) throw error_of(::GetLastError(), "remove", shown);
    }

    // Lists the folder from its handle; a link is examined for what it leads
    // to. The narrowed names go into one buffer of the folder's, which the
    // entries point into once the listing is complete.
    std::vector<WalkEntry> list() override {
        DWORD error = ERROR_SUCCESS;
        std::vector<WideEntry> listed = list_open_folder(handle_.get(), error);
        if (error != ERROR_SUCCESS) throw error_of(error, "list folder", path_);
        std::vector<WalkEntry> entries;
        entries.reserve(listed.size());
        names_.reserve(listed.size());
        narrow_starts_.reserve(listed.size() + 1);
        for (WideEntry& found : listed) {
            narrow_starts_.push_back(narrow_names_.size());
            detail::append_narrowed(narrow_names_, found.name);
            WalkEntry entry{{}, WalkEntry::Kind::other, false, entries.size()};
            if (is_link_entry(found.attributes, found.tag)) {
                entry.link = true;
                DWORD ignored = ERROR_SUCCESS;
                Handle target(open_relative(handle_.get(), found.name, FILE_READ_ATTRIBUTES, ignored, true));
                OwnInfo info;
                if (target.valid() && own_info(target.get(), info)) {
                    entry.kind = info.attributes & FILE_ATTRIBUTE_DIRECTORY ? WalkEntry::Kind::folder
                                 : info.attributes & FILE_ATTRIBUTE_DEVICE  ? WalkEntry::Kind::other
                                                                            : WalkEntry::Kind::file;
                }
            } else if (found.attributes & FILE_ATTRIBUTE_DIRECTORY) {
                entry.kind = WalkEntry::Kind::folder;
            } else if (!(found.attributes & FILE_ATTRIBUTE_DEVICE)) {
                entry.kind = WalkEntry::Kind::file;
            }
            names_.push_back(std::move(found.name));
            entries.push_back(entry);
        }
        narrow_starts_.push_back(narrow_names_.size());
        const std::string_view narrowed = narrow_names_;
        for (WalkEntry& entry : entries) {
            const std::size_t start = narrow_starts_[entry.position];
            entry.name = narrowed.substr(start, narrow_starts_[entry.position + 1] - start);
        }
        return entries;
    }

    std::unique_ptr<detail::OpenFolder> open_folder(const WalkEntry& entry, const std::string& path, bool follow,
                                                    bool /*refuse_mount_points: mount points are reparse points*/,
                                                    std::optional<FsError>& failure) override {
        const std::wstring name = entry.position < names_.size() ? names_[entry.position] : detail::widen(entry.name);
        DWORD error = ERROR_SUCCESS;
        HANDLE handle = open_relative(handle_.get(), name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                      error, follow);
        if (handle == INVALID_HANDLE_VALUE) {
            failure = error_of(error, "open folder", path);
            return nullptr;
        }
        auto folder = std::make_unique<WindowsFolder>(handle, path);
        OwnInfo info;
        if (!own_info(handle, info) || !folder->examine(error)) {
            failure = error_of(::GetLastError(), "read attributes", path);
            return nullptr;
        }
        // Not followed, a link is opened itself: it is no folder to enter, and
        // an entry that changed into one since the listing is not entered.
        if (!(info.attributes & FILE_ATTRIBUTE_DIRECTORY) || (!follow && !is_real_folder(info))) {
            failure = error_of(ERROR_DIRECTORY, "not a folder to enter (not followed)", path);
            return nullptr;
        }
        return folder;
    }

private:
    Handle handle_;
    std::string path_;
    FileIdentity identity_;
    EntryTimes times_;
    std::vector<std::wstring> names_;
    std::string narrow_names_;                // every listed name narrowed, one after another
    std::vector<std::size_t> narrow_starts_;  // where each begins in narrow_names_, and the end
};

}  // namespace

void walk(const std::string& root, const WalkOptions& options, WalkVisitor& visitor) {
    // A name as listed keeps the dots and blanks at its end.
    const std::string absolute =
        detail::is_final_absolute(detail::widen(root)) || root.rfind("\\\\?\\", 0) == 0 ? root : make_absolute(root);
    const std::string above = parent_path(absolute);
    if (above.empty()) {
        visitor.unlistable(root, error_of(ERROR_ACCESS_DENIED, "a root folder is not walked", root));
        return;
    }
    std::size_t start = above.size();
    if (start < absolute.size() && absolute[start] == '\\') ++start;
    const std::string name = absolute.substr(start);
    HANDLE above_handle = open_folder_by_path(above);
    if (above_handle == INVALID_HANDLE_VALUE) {
        visitor.unlistable(root, error_of(::GetLastError(), "open the folder above", root));
        return;
    }
    WindowsFolder parent(above_handle, above);
    if (!options.follow_root_link) {
        DWORD error = ERROR_SUCCESS;
        Handle own(open_relative(above_handle, detail::widen(name), FILE_READ_ATTRIBUTES, error));
        OwnInfo info;
        if (own.valid() && own_info(own.get(), info) && is_link_entry(info.attributes, info.tag)) {
            // The walk must never reach what a link at its root leads to.
            throw error_of(ERROR_DIRECTORY, "a link at the root of the walk is not followed", root);
        }
    }
    const WalkEntry entry{name, WalkEntry::Kind::folder, false, static_cast<std::size_t>(-1)};
    detail::walk_tree(parent, entry, root, options.follow_root_link, options, visitor);
}

}  // namespace platform
