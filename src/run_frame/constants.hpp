#pragma once

#include <string_view>

namespace run_frame {

inline constexpr std::string_view version = "10.0.0";
inline constexpr int LOGGING_LEVEL_DEBUG = 10;
inline constexpr int LOGGING_LEVEL_INFO = 20;
inline constexpr int LOGGING_LEVEL_WARNING = 30;
inline constexpr int LOGGING_LEVEL_ERROR = 40;
inline constexpr int LOGGING_LEVEL_CRITICAL = 50;
// One above critical: lets no record through.
inline constexpr int LOGGING_LEVEL_OFF = 51;
inline constexpr std::string_view HIDDEN_FILES_FILENAME = "VaM_Palimor_RESTORE_HIDDEN_FILES.bat";
inline constexpr std::string_view DEV_EXECUTABLE_VARIABLE = "ZUR_VPR_DEVEXECUTABLE";

}  // namespace run_frame
