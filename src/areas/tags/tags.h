// Tags: short labels of contacts, at most six per contact in the order of their slots 1 to 6. The
// bodies behind the tag commands, also called by the LAN dispatch. A contact's tag list is only
// ever replaced whole (set_contact_tags).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "areas/tags/tag_records.h"

namespace varqesh {

class AppHandle;

inline constexpr const char* kTagNameRequiredText = "نام برچسب الزامی است";
inline constexpr const char* kTagNameTakenText = "برچسبی با این نام از قبل وجود دارد";
inline constexpr const char* kTaggedContactNotFoundText = "شخص مورد نظر یافت نشد";
inline constexpr const char* kTooManyTagsText = "حداکثر 6 برچسب برای هر شخص مجاز است";
inline constexpr size_t kMaxTagsPerContact = 6;

// Every tag, by name (byte order).
std::vector<Tag> get_tags(AppHandle& app);

// Stores the trimmed name and gives the new id. kTagNameRequiredText for a blank name,
// kTagNameTakenText for a name another tag has (the same letters in the same case).
int64_t add_tag(AppHandle& app, const std::string& name);

// Renames a tag by the same rules (its own name again is no clash); an id that names no tag is no
// error.
void update_tag(AppHandle& app, int64_t id, const std::string& name);

// Deletes the tag and its links; the other tags of those contacts keep their slots. An id that names
// no tag is no error.
void delete_tag(AppHandle& app, int64_t id);

// The contact's tag ids in slot order; kTaggedContactNotFoundText when no contact has the id.
std::vector<int64_t> get_contact_tags(AppHandle& app, int64_t contact_id);

// Replaces the contact's tags with the given ids in slots 1, 2, ... . kTooManyTagsText for more than
// six ids, before the database is touched; kTaggedContactNotFoundText for an unknown contact; a repeated or
// unknown tag id fails with the database's text. One transaction: on failure the old list stays.
void set_contact_tags(AppHandle& app, const ContactTagInput& payload);

}  // namespace varqesh
