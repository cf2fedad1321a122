// The platform half of start-up, without a display: the services the application registers, the
// shell service's refusals and the paths taken from a drop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_config.h"
#include "shell/drag_drop.h"
#include "shell/embedded_page.h"
#include "shell/platform_services.h"

namespace colvane {
namespace {

TEST(PlatformServices, StartUpRegistersTheConfiguredServicesInOrder) {
    ShellState shell;
    Bridge bridge(ShellContext{});
    register_platform_services(bridge, shell);
    // The configuration the program is built with (its embedded page and updater settings).
    auto config = build_app_config(embedded_page(), built_in_updater_settings());
    ASSERT_TRUE(config) << config.error();
    std::vector<std::string> configured(config->services.begin(), config->services.end());
    EXPECT_EQ(bridge.service_names(), configured);
    EXPECT_EQ(configured, (std::vector<std::string>{"dialog", "shell", "store", "updater", "process", "window"}));
}

TEST(PlatformServices, ShellServiceRefusesAnythingButAWebAddress) {
    ShellState shell;
    Bridge bridge(ShellContext{});
    register_platform_services(bridge, shell);
    // Refused before anything is started: no display or browser is needed to see the answer.
    for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "ftp://example.com/a",
                                "colvane.app", ""}) {
        EXPECT_EQ(bridge.call("shell.open", Json{{"path", address}}.dump()),
                  Result<Json>(fail(std::string(not_web_address_message))))
            << address;
    }
    EXPECT_EQ(bridge.call("shell.open", "{}"),
              Result<Json>(fail("invalid args `path` for command `shell.open`: command shell.open missing required key path")));
}

TEST(DragAndDrop, DroppedUrisBecomeLocalPaths) {
    std::vector<std::string> uris = {"file:///home/ann/people.csv",
                                     "file:///home/ann/with%20space%20%C3%A9.xlsx",
                                     "https://example.com/remote.csv",
                                     "not a uri",
                                     "file:///tmp/a%2Fb.tsv",
                                     "file:///data/last.ods"};
    std::vector<gchar*> list;
    for (std::string& uri : uris) list.push_back(uri.data());
    list.push_back(nullptr);
    EXPECT_EQ(paths_of_uris(list.data()),
              (std::vector<std::string>{"/home/ann/people.csv", "/home/ann/with space \xC3\xA9.xlsx", "/data/last.ods"}));
    EXPECT_EQ(paths_of_uris(nullptr), std::vector<std::string>{});
}

}  // namespace
}  // namespace colvane
