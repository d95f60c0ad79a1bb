// The one way to declare a command: its name, its kind, its parameters each written once as a type
// and a camelCase key, and its body.
//
//   async_command("update_financial_account", &update_financial_account,
//                 param<int64_t>("id"), param<FinancialAccountInput>("account"))
//
// The body is a plain function of typed values: it receives the application handle and the decoded
// parameters in declared order (void update_financial_account(AppHandle&, int64_t, const
// FinancialAccountInput&)). The parameters are decoded from the page's argument object left to
// right, in declared order, under the declared keys (decode_arg, dispatch/args.h, with its texts),
// so the first failing parameter is the one the answer names and the body never runs on a failed
// decoding. A text or a byte list is moved out of the arguments (take_arg), unless a later
// parameter reads the same key.
//
// The declaration also says what the LAN server does with the command; without a word, nothing
// (a LAN client is answered "Unknown command"):
//
//   async_command("add_expense", &add_record<kExpense>, param<ExpenseInput>("expense")).lan(kCashflowManage),
//   async_command("get_expenses", &list_records<kExpense>).lan_open(),   // any signed-in user
//   async_command("backup_database", &backup_database, param<std::string>("targetPath")).local_only(),
//
// A served command runs the same body, with the parameters read from a LAN payload in the form
// their types give (dispatch/lan_params.h): no parameters, one value under its snake_case key, one
// record under its key or the whole payload, or a parameter set of all of them. A parameter of a set
// may have a value for LAN clients that leave it out (param<bool>("hardDelete").lan_default(false));
// the desktop still requires it. A local-only command is refused by the LAN route with "Command is
// local-only", whatever the session. A body whose rule differs between this PC's page and a LAN
// client takes the Channel right after the handle (void set_setting(AppHandle&, Channel, ...)); the
// desktop side passes Channel::Desktop, the LAN side Channel::Lan.
//
// What the body returns becomes the answer: nothing is null, a Json value is taken as it is, an
// absent optional is null, a record with to_json() is its JSON form, a list of such records is an
// array of their forms (json_array), a JsonText (a long list written row by row, db/record_fields.h) is
// sent as the text it holds, and anything else (numbers, texts, flags, lists of numbers, a pair) is
// its plain JSON value. The key order of an answer is the channel's alone: a JsonText is written
// in the order the body runs under (the page's declared order, or ascending for the LAN,
// util/json_text.h: answer_key_order), and a value is put in the LAN's order by the LAN route; a
// body never names an order.
//
// A command that answers later, from a callback (a file dialog), is a deferred_command: its body
// receives a ReplyFn after the parameters, starts the work and returns at once; the callback is then
// called exactly once, from any thread. It has no LAN side: it is unserved or local-only.
//
// The page's command contract (ui/src/contract/commands.ts, dispatch/contract.h) is written from
// the same declaration: the parameters' types, and the answer's from the body's return type. Where
// the body writes its answer itself (a JsonText, a Json) or answers from a callback, the declaration
// names the answer's shape: .answers<TsListOf<ExpenseRow>>() (CommandEntry::answers).
//
// An area declares all of its commands in one list, registered when the program starts:
//
//   const CommandRegistrar imprest_commands({
//       async_command("get_imprest_periods", &get_imprest_periods),
//       async_command("delete_imprest_period", &delete_imprest_period, param<int64_t>("id")),
//   });
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "dispatch/args.h"
#include "dispatch/channel.h"
#include "dispatch/lan_params.h"
#include "dispatch/registry.h"
#include "util/json.h"
#include "util/json_text.h"

namespace varqesh {

// One declared parameter: its type T and its camelCase key, and optionally the value a LAN client
// may leave out.
template <class T>
struct Param {
  const char* key;
  std::optional<T> lan_default_value;
  std::string lan_default_text;  // the value as JSON, for the listing

  // Over the LAN only, in a parameter set: the value when the payload leaves the parameter out or
  // sends null. The desktop still requires it.
  Param lan_default(T value) const {
    Param p = *this;
    p.lan_default_text = Json(value).dump();
    p.lan_default_value = std::move(value);
    return p;
  }
};

template <class T>
Param<T> param(const char* key) {
  return Param<T>{key, std::nullopt, {}};
}

namespace command_detail {

template <class T>
concept HasJsonForm = requires(const T& value) {
  { value.to_json() } -> std::convertible_to<Json>;
};

// A list of records that have a JSON form.
template <class T>
struct is_record_list : std::false_type {};
template <HasJsonForm T, class A>
struct is_record_list<std::vector<T, A>> : std::true_type {};

// The JSON value of a body's result (see the top of this file).
template <class R>
Json value_of(R&& result) {
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<V, Json>) {
    return std::forward<R>(result);
  } else if constexpr (HasJsonForm<V>) {
    return result.to_json();
  } else if constexpr (reader_detail::is_optional<V>::value) {
    return result ? value_of(*std::forward<R>(result)) : Json(nullptr);
  } else if constexpr (is_record_list<V>::value) {
    return json_array(result);
  } else {
    return Json(std::forward<R>(result));
  }
}

// The reply of a body's result: its written text as it stands, or its JSON value.
template <class R>
Reply answer_of(R&& result) {
  if constexpr (std::is_same_v<std::remove_cvref_t<R>, JsonText>) {
    return Reply(JsonText{std::forward<R>(result)});
  } else {
    return Reply(true, value_of(std::forward<R>(result)), {});
  }
}

// The declared parameters decoded in order: a braced list is evaluated left to right. The value
// of a key that no later parameter reads is taken out of the arguments (`taken`, taken_keys).
template <class... Ts, size_t... I>
std::tuple<Ts...> decode_in_order(Json& args, const std::string& command, const std::vector<std::string>& keys,
                                  const std::vector<bool>& taken, std::index_sequence<I...>) {
  return std::tuple<Ts...>{
      (taken[I] ? take_arg<Ts>(args, command, keys[I]) : decode_arg<Ts>(args, command, keys[I]))...};
}

// For each key, whether no later one is the same.
inline std::vector<bool> taken_keys(const std::vector<std::string>& keys) {
  std::vector<bool> taken(keys.size(), true);
  for (size_t i = 0; i < keys.size(); ++i) {
    for (size_t j = i + 1; j < keys.size(); ++j) taken[i] = taken[i] && keys[i] != keys[j];
  }
  return taken;
}

template <class Body, class... Ts>
inline constexpr bool kTakesChannel = std::is_invocable_v<const Body&, AppHandle&, Channel, Ts&&...>;

// What the body returns.
template <class Body, class... Ts>
struct body_result {
  using type = std::invoke_result_t<const Body&, AppHandle&, Ts&&...>;
};
template <class Body, class... Ts>
requires kTakesChannel<Body, Ts...>
struct body_result<Body, Ts...> {
  using type = std::invoke_result_t<const Body&, AppHandle&, Channel, Ts&&...>;
};

// The answer's TypeScript type (see the top of this file for the answer itself): nothing is null,
// a text the body wrote is unknown until the declaration names its shape (CommandEntry::answers).
template <class R>
std::string ts_answer(TsTypes& types) {
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_void_v<V>) {
    return "null";
  } else {
    return ts_type<V>(types);
  }
}

// Runs the body with the decoded values, passing the channel when the body asks for it, and gives
// the answer of its result. Whatever the body writes as text it writes in the channel's key order.
template <class Body, class... Ts>
Reply run_body(const Body& body, AppHandle& app, Channel channel, Ts&&... values) {
  const AnswerKeyOrderScope key_order(key_order_of(channel));
  if constexpr (kTakesChannel<Body, Ts...>) {
    if constexpr (std::is_void_v<std::invoke_result_t<const Body&, AppHandle&, Channel, Ts&&...>>) {
      body(app, channel, std::forward<Ts>(values)...);
      return Reply(true, nullptr, {});
    } else {
      return answer_of(body(app, channel, std::forward<Ts>(values)...));
    }
  } else {
    if constexpr (std::is_void_v<std::invoke_result_t<const Body&, AppHandle&, Ts&&...>>) {
      body(app, std::forward<Ts>(values)...);
      return Reply(true, nullptr, {});
    } else {
      return answer_of(body(app, std::forward<Ts>(values)...));
    }
  }
}

// The LAN form that the declared parameter types give.
template <class... Ts>
constexpr LanParamForm lan_form_of() {
  if constexpr (sizeof...(Ts) == 0) {
    return LanParamForm::None;
  } else if constexpr (sizeof...(Ts) == 1) {
    return (ReadableRecord<Ts> && ...) ? LanParamForm::Wrapper : LanParamForm::Single;
  } else {
    return LanParamForm::Params;
  }
}

// The declared parameters read from a LAN payload in the form the types give.
template <class... Ts>
std::tuple<Ts...> decode_lan(const Json& payload, const std::vector<std::string>& snake_keys,
                             const std::tuple<std::optional<Ts>...>& defaults) {
  constexpr LanParamForm form = lan_form_of<Ts...>();
  if constexpr (form == LanParamForm::None) {
    return {};
  } else if constexpr (form == LanParamForm::Single) {
    return std::tuple<Ts...>{lan_param<Ts>(payload, snake_keys[0])...};
  } else if constexpr (form == LanParamForm::Wrapper) {
    return std::tuple<Ts...>{lan_record<Ts>(payload, snake_keys[0])...};
  } else {
    return lan_param_set<Ts...>(payload, snake_keys, defaults);
  }
}

}  // namespace command_detail

// A command answered by its body's result; `kind` says where it runs (dispatch/dispatcher.h).
template <class Body, class... Ts>
CommandEntry declare_command(std::string name, CommandKind kind, Body body, Param<Ts>... params) {
  static_assert(
      std::is_invocable_v<const Body&, AppHandle&, Ts&&...> || command_detail::kTakesChannel<Body, Ts...>,
      "the body takes AppHandle&, optionally the Channel, and then the declared parameters, in declared order");
  CommandEntry entry;
  entry.name = std::move(name);
  entry.kind = kind;
  entry.params = {params.key...};
  entry.param_types = {&ts_type<Ts>...};
  entry.optional_params = {reader_detail::is_optional<Ts>::value...};
  entry.result_type = &command_detail::ts_answer<typename command_detail::body_result<Body, Ts...>::type>;
  const bool byte_lists[] = {std::is_same_v<Ts, std::vector<uint8_t>>..., false};
  for (size_t i = 0; i < entry.params.size(); ++i) {
    if (byte_lists[i]) entry.byte_list_params.push_back(entry.params[i]);
  }
  entry.fn = [body, command = entry.name, keys = entry.params, taken = command_detail::taken_keys(entry.params)](
                 AppHandle& app, Json& args) -> Reply {
    auto values = command_detail::decode_in_order<Ts...>(args, command, keys, taken, std::index_sequence_for<Ts...>{});
    return std::apply(
        [&](auto&&... value) {
          return command_detail::run_body<Body, Ts...>(body, app, Channel::Desktop, std::move(value)...);
        },
        std::move(values));
  };

  std::vector<std::string> snake_keys;
  for (const std::string& key : entry.params) snake_keys.push_back(snake_case_key(key));
  entry.lan_form = command_detail::lan_form_of<Ts...>();
  if (entry.lan_form == LanParamForm::Single || entry.lan_form == LanParamForm::Wrapper) {
    entry.lan_key = snake_keys[0];
  }
  const std::vector<std::string> default_texts = {params.lan_default_text...};
  for (size_t i = 0; i < default_texts.size(); ++i) {
    if (default_texts[i].empty()) continue;
    if (entry.lan_form != LanParamForm::Params) {
      throw std::logic_error("a LAN default outside a parameter set: " + entry.name);
    }
    if (!entry.lan_defaults.empty()) entry.lan_defaults += ',';
    entry.lan_defaults += snake_keys[i] + "=" + default_texts[i];
  }
  entry.lan_fn = [body, snake_keys = std::move(snake_keys),
                  defaults = std::tuple<std::optional<Ts>...>{params.lan_default_value...}](
                     AppHandle& app, const Json& payload) -> Reply {
    auto values = command_detail::decode_lan<Ts...>(payload, snake_keys, defaults);
    return std::apply(
        [&](auto&&... value) {
          return command_detail::run_body<Body, Ts...>(body, app, Channel::Lan, std::move(value)...);
        },
        std::move(values));
  };
  return entry;
}

template <class Body, class... Ts>
CommandEntry sync_command(std::string name, Body body, Param<Ts>... params) {
  return declare_command(std::move(name), CommandKind::Sync, std::move(body), params...);
}

template <class Body, class... Ts>
CommandEntry async_command(std::string name, Body body, Param<Ts>... params) {
  return declare_command(std::move(name), CommandKind::Async, std::move(body), params...);
}

// An asynchronous command whose body answers through `done` (its last argument) instead of
// returning. Throwing before `done` is called answers the error's text.
template <class Body, class... Ts>
CommandEntry deferred_command(std::string name, Body body, Param<Ts>... params) {
  static_assert(std::is_invocable_v<const Body&, AppHandle&, Ts&&..., ReplyFn>,
                "the body takes AppHandle&, the declared parameters in declared order, and then the ReplyFn");
  CommandEntry entry;
  entry.name = std::move(name);
  entry.kind = CommandKind::Async;
  entry.params = {params.key...};
  entry.param_types = {&ts_type<Ts>...};
  entry.optional_params = {reader_detail::is_optional<Ts>::value...};
  entry.deferred = [body, command = entry.name, keys = entry.params, taken = command_detail::taken_keys(entry.params)](
                       AppHandle& app, Json& args, ReplyFn done) {
    auto values = command_detail::decode_in_order<Ts...>(args, command, keys, taken, std::index_sequence_for<Ts...>{});
    std::apply([&](auto&&... value) { body(app, std::move(value)..., std::move(done)); }, std::move(values));
  };
  return entry;
}

}  // namespace varqesh
