// The few type questions the record tables, the argument reader and the contract writer all ask:
// whether a type is an optional, a list or a pair, and what record and type a member pointer names.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace varqesh::traits {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
struct is_pair : std::false_type {};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {};

// The record and the member's type of a pointer to member.
template <class M>
struct member_of;
template <class R, class T>
struct member_of<T R::*> {
  using record = R;
  using type = T;
};

}  // namespace varqesh::traits
