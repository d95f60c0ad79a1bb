// The settings area's commands: the settings and the network configuration, client presence, and
// the book's path, health and space. set_setting's rule depends on the channel (a LAN client may
// not change this PC's network settings), so its body is given the channel.
#include <optional>
#include <string>
#include <vector>

#include "areas/auth/permission_keys.h"
#include "areas/settings/database.h"
#include "areas/settings/presence.h"
#include "areas/settings/setting_keys.h"
#include "areas/settings/settings.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

const CommandRegistrar settings_commands(
    "settings",
    {
        async_command("get_setting", &get_setting, param<std::string>("key")).lan_open(),
        async_command("get_settings", &get_settings, param<std::vector<std::string>>("keys"))
            .lan_open()
            .answers<std::vector<std::optional<std::string>>>(),
        async_command("set_setting", &set_setting, param<std::string>("key"), param<std::string>("value"))
            .lan(kSettingsUpdate),
        async_command("get_network_mode", &get_network_mode).local_only(),
        async_command("set_network_mode", &set_network_mode, param<std::string>("mode")).local_only(),
        async_command("get_server_port", &get_server_port).local_only(),
        async_command("set_server_port", &set_server_port, param<uint16_t>("port")).local_only(),

        async_command("update_connection_heartbeat", &update_connection_heartbeat, param<std::string>("clientId"),
                      param<std::optional<std::string>>("deviceName"))
            .lan_open(),
        async_command("get_connection_status", &get_connection_status).lan_open(),
        async_command("remove_connection_session", &remove_connection_session, param<std::string>("clientId"))
            .lan_open(),

        async_command("get_database_path", &get_database_path).lan_open(),
        async_command("get_database_health", &get_database_health).lan_open(),
        async_command("reclaim_database_space", &reclaim_database_space).lan(kSettingsManage),
    });

const VocabularyRegistrar settings_vocabulary({}, known_setting_keys());

}  // namespace

}  // namespace varqesh
