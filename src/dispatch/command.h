// The one way to declare a command: its name, its kind, its parameters each written once as a type
// and a camelCase key, and its body.
//
//   async_command("update_financial_account", &update_financial_account,
//                 param<int64_t>("id"), param<FinancialAccountInput>("account"))
//
// The body is a plain function of typed values: it receives the application handle and the decoded
// parameters in declared order (void update_financial_account(AppHandle&, int64_t, const
// FinancialAccountInput&)), so the LAN channel can call the same function with values it read its
// own way. The parameters are decoded from the page's argument object left to right, in declared
// order, under the declared keys (decode_arg, dispatch/args.h, with its texts), so the first failing
// parameter is the one the answer names and the body never runs on a failed decoding.
//
// What the body returns becomes the answer: nothing is null, a Json value is taken as it is, an
// absent optional is null, a record with to_json() is its JSON form, a list of such records is an
// array of their forms (json_array), and anything else (numbers, texts, flags, lists of numbers, a
// pair) is its plain JSON value.
//
// A command that answers later, from a callback (a file dialog), is a deferred_command: its body
// receives a ReplyFn after the parameters, starts the work and returns at once; the callback is then
// called exactly once, from any thread.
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
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "dispatch/args.h"
#include "dispatch/registry.h"
#include "util/json.h"

namespace varqesh {

// One declared parameter: its type T and its camelCase key.
template <class T>
struct Param {
  const char* key;
};

template <class T>
constexpr Param<T> param(const char* key) {
  return Param<T>{key};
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

// The answer of a body's result (see the top of this file).
template <class R>
Json answer_of(R&& result) {
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<V, Json>) {
    return std::forward<R>(result);
  } else if constexpr (HasJsonForm<V>) {
    return result.to_json();
  } else if constexpr (reader_detail::is_optional<V>::value) {
    return result ? answer_of(*std::forward<R>(result)) : Json(nullptr);
  } else if constexpr (is_record_list<V>::value) {
    return json_array(result);
  } else {
    return Json(std::forward<R>(result));
  }
}

// The declared parameters decoded in order: a braced list is evaluated left to right.
template <class... Ts, size_t... I>
std::tuple<Ts...> decode_in_order(const Json& args, const std::string& command, const std::vector<std::string>& keys,
                                  std::index_sequence<I...>) {
  return std::tuple<Ts...>{decode_arg<Ts>(args, command, keys[I])...};
}

}  // namespace command_detail

// A command answered by its body's result; `kind` says where it runs (dispatch/dispatcher.h).
template <class Body, class... Ts>
CommandEntry declare_command(std::string name, CommandKind kind, Body body, Param<Ts>... params) {
  static_assert(std::is_invocable_v<const Body&, AppHandle&, Ts&&...>,
                "the body takes AppHandle& and then the declared parameters, in declared order");
  CommandEntry entry{std::move(name), kind, {params.key...}, nullptr, nullptr};
  entry.fn = [body, command = entry.name, keys = entry.params](AppHandle& app, const Json& args) -> Json {
    auto values = command_detail::decode_in_order<Ts...>(args, command, keys, std::index_sequence_for<Ts...>{});
    return std::apply(
        [&](auto&&... value) -> Json {
          if constexpr (std::is_void_v<std::invoke_result_t<const Body&, AppHandle&, Ts&&...>>) {
            body(app, std::move(value)...);
            return nullptr;
          } else {
            return command_detail::answer_of(body(app, std::move(value)...));
          }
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
  CommandEntry entry{std::move(name), CommandKind::Async, {params.key...}, nullptr, nullptr};
  entry.deferred = [body, command = entry.name, keys = entry.params](AppHandle& app, const Json& args, ReplyFn done) {
    auto values = command_detail::decode_in_order<Ts...>(args, command, keys, std::index_sequence_for<Ts...>{});
    std::apply([&](auto&&... value) { body(app, std::move(value)..., std::move(done)); }, std::move(values));
  };
  return entry;
}

}  // namespace varqesh
