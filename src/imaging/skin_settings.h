// Addresses of the skin services. Defaults are the public services; tests
// and the settings point them elsewhere before the first download.
#pragma once

#include <string>

namespace imaging {

struct SkinServiceSettings {
    std::string official_session_root = "https://sessionserver.mojang.com";
    // The unified-passport root; the same one its authentication uses.
    std::string passport_root = "https://auth.mc-user.com:233";
    std::string public_site_root = "http://www.skinme.cc";
    std::string skin_lookup_page = "https://www.skinme.cc/process.php";
};

// Read by every skin download; change it only while no download runs.
extern SkinServiceSettings skin_service_settings;

}  // namespace imaging
