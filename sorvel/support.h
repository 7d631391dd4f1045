#pragma once

// Where users send graphics-driver reports.
inline constexpr const char* support_address = "support@pexal.example";
