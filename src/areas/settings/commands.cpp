// The settings area's desktop commands: the settings and the network configuration, client
// presence, and the book's path, health and space. The LAN channel calls the same bodies; the one
// body whose rule depends on the channel (set_setting) is given the channel by the declaration.
#include <optional>
#include <string>
#include <vector>

#include "areas/settings/database.h"
#include "areas/settings/presence.h"
#include "areas/settings/settings.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

const CommandRegistrar settings_commands({
    async_command("get_setting", &get_setting, param<std::string>("key")),
    async_command("get_settings", &get_settings, param<std::vector<std::string>>("keys")),
    async_command("set_setting", &set_setting, param<std::string>("key"), param<std::string>("value")),
    async_command("get_network_mode", &get_network_mode),
    async_command("set_network_mode", &set_network_mode, param<std::string>("mode")),
    async_command("get_server_port", &get_server_port),
    async_command("set_server_port", &set_server_port, param<uint16_t>("port")),

    async_command("update_connection_heartbeat", &update_connection_heartbeat, param<std::string>("clientId"),
                  param<std::optional<std::string>>("deviceName")),
    async_command("get_connection_status", &get_connection_status),
    async_command("remove_connection_session", &remove_connection_session, param<std::string>("clientId")),

    async_command("get_database_path", &get_database_path),
    async_command("get_database_health", &get_database_health),
    async_command("reclaim_database_space", &reclaim_database_space),
});

}  // namespace

}  // namespace varqesh
