#pragma once

// The object names the window's controls are found by: the numbers of the
// dialog's resource template, each under the name of what it is.
inline constexpr char kIdOk[] = "1";               // the start button (the About box's OK too)
inline constexpr char kIdcSourceEdit[] = "1000";   // the source file
inline constexpr char kIdcSourceButton[] = "1001"; // picks the source file
inline constexpr char kIdcTargetEdit[] = "1002";   // the target folder
inline constexpr char kIdcTargetButton[] = "1003"; // picks the target folder
