// The dynamic value type, the one JSON writer and the one JSON reader of the
// code base.
//
// Everything observable (files, request bodies, digests, printed output) is
// written with dumps(), whose forms match the reference client's: separators,
// indentation, ASCII escaping with lower-case \uXXXX and surrogate pairs, and
// the shortest round-trip float text. nlohmann's own dump() writes different
// float and separator forms and must not be used for observable JSON.
//
// Everything read (response and error bodies, event data, files, settings)
// goes through loads(), which reads what the reference client's json.loads
// reads, with its messages and positions, and stays safe on hostile text:
// nesting is bounded (kMaxJsonDepth), numbers beyond a double's range read
// as infinities, and objects with many members read in linear time.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/errors.hpp"

namespace base {

namespace json_detail {
// A keyed hash of member names (the key is chosen at random per process, so
// that names picked to collide cannot be prepared in advance).
std::size_t key_hash(std::string_view key) noexcept;
}  // namespace json_detail

// The member storage of Json objects: members in insertion order (a vector
// of pairs, as nlohmann::ordered_map has them) with a hash index of their
// positions beside it once the object holds more than a few members, so
// that finding or adding a member costs the same at any size. A member
// assigned again keeps its position; erasing shifts the later members up
// and rebuilds the index. Const operations never change the index, so
// shared values may be read from several threads.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct JsonObjectMap : std::vector<std::pair<const Key, T>, Allocator> {
  using key_type = Key;
  using mapped_type = T;
  using Container = std::vector<std::pair<const Key, T>, Allocator>;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using size_type = typename Container::size_type;
  using value_type = typename Container::value_type;
  using key_compare = std::equal_to<>;

  template <class KeyType>
  static constexpr bool usable_key =
      nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value;

  JsonObjectMap() noexcept(noexcept(Container())) : Container{} {}
  explicit JsonObjectMap(const Allocator& alloc) noexcept(noexcept(Container(alloc))) : Container{alloc} {}
  // Later duplicates of a key replace the value at the first one's position.
  template <class It>
  JsonObjectMap(It first, It last, const Allocator& alloc = Allocator()) : Container{alloc} {
    for (; first != last; ++first) {
      const auto& [key, value] = *first;
      const size_type pos = position(key);
      if (pos != npos) {
        Container::operator[](pos).second = value;
      } else {
        Container::emplace_back(key, value);
        index_last();
      }
    }
  }
  JsonObjectMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator())
      : JsonObjectMap(init.begin(), init.end(), alloc) {}

  JsonObjectMap(const JsonObjectMap&) = default;
  JsonObjectMap(JsonObjectMap&& other) noexcept
      : Container(std::move(static_cast<Container&>(other))), slots_(std::move(other.slots_)) {
    other.clear();
  }
  JsonObjectMap& operator=(const JsonObjectMap&) = default;
  JsonObjectMap& operator=(JsonObjectMap&& other) noexcept {
    if (this != &other) {
      Container::operator=(std::move(static_cast<Container&>(other)));
      slots_ = std::move(other.slots_);
      other.clear();
    }
    return *this;
  }
  ~JsonObjectMap() = default;

  std::pair<iterator, bool> emplace(const key_type& key, T&& t) { return add(key, std::move(t)); }
  std::pair<iterator, bool> emplace(key_type&& key, T&& t) { return add(std::move(key), std::move(t)); }
  template <class KeyType, std::enable_if_t<usable_key<KeyType>, int> = 0>
  std::pair<iterator, bool> emplace(KeyType&& key, T&& t) {
    return add(std::forward<KeyType>(key), std::move(t));
  }

  T& operator[](const key_type& key) { return add(key, T{}).first->second; }
  template <class KeyType, std::enable_if_t<usable_key<KeyType>, int> = 0>
  T& operator[](KeyType&& key) {
    return add(std::forward<KeyType>(key), T{}).first->second;
  }
  const T& operator[](const key_type& key) const { return at(key); }
  template <class KeyType, std::enable_if_t<usable_key<KeyType>, int> = 0>
  const T& operator[](KeyType&& key) const {
    return at(std::forward<KeyType>(key));
  }

  T& at(const key_type& key) { return member(key); }
  template <class KeyType, std::enable_if_t<usable_key<KeyType>, int> = 0>
  T& at(KeyType&& key) {
    return member(key);
  }
  const T& at(const key_type& key) const { return member(key); }
  template <class KeyType, std::enable_if_t<usable_key<KeyType>, int> = 0>
  const T& at(KeyType&& key) const {
    return member(key);
  }

  size_type erase(const key_type& key) { return erase_key(key); }
  template <class KeyType, std::enable_if_t<usable_key<KeyType>, int> = 0>
  size_type erase(KeyType&& key) {
    return erase_key(key);
  }
  iterator erase(const_iterator pos) { return erase(pos, std::next(pos)); }
  iterator erase(const_iterator first, const_iterator last) {
    const auto offset = first - this->cbegin();
    const auto count = last - first;
    if (count == 0) return this->begin() + offset;
    // Keys are const: the later members are re-built in place, not assigned.
    auto it = this->begin() + offset;
    for (; it + count != this->end(); ++it) {
      it->~value_type();
      new (&*it) value_type{std::move(*(it + count))};
    }
    for (auto n = count; n > 0; --n) Container::pop_back();
    rebuild_index();
    return this->begin() + offset;
  }

  size_type count(const key_type& key) const { return position(key) == npos ? 0 : 1; }
  template <class KeyType, std::enable_if_t<usable_key<KeyType>, int> = 0>
  size_type count(KeyType&& key) const {
    return position(key) == npos ? 0 : 1;
  }

  iterator find(const key_type& key) { return iterator_at(position(key)); }
  template <class KeyType, std::enable_if_t<usable_key<KeyType>, int> = 0>
  iterator find(KeyType&& key) {
    return iterator_at(position(key));
  }
  const_iterator find(const key_type& key) const {
    const size_type pos = position(key);
    return pos == npos ? this->cend() : this->cbegin() + static_cast<std::ptrdiff_t>(pos);
  }
  template <class KeyType, std::enable_if_t<usable_key<KeyType>, int> = 0>
  const_iterator find(KeyType&& key) const {
    const size_type pos = position(key);
    return pos == npos ? this->cend() : this->cbegin() + static_cast<std::ptrdiff_t>(pos);
  }

  std::pair<iterator, bool> insert(value_type&& value) { return add(value.first, std::move(value.second)); }
  std::pair<iterator, bool> insert(const value_type& value) { return add(value.first, T(value.second)); }
  template <class InputIt, class = std::enable_if_t<std::is_convertible_v<
                               typename std::iterator_traits<InputIt>::iterator_category, std::input_iterator_tag>>>
  void insert(InputIt first, InputIt last) {
    for (; first != last; ++first) insert(*first);
  }

  void clear() noexcept {
    Container::clear();
    slots_.clear();
  }
  void swap(JsonObjectMap& other) noexcept {
    Container::swap(other);
    slots_.swap(other.slots_);
  }

 private:
  // Changing the vector behind the index's back is not allowed.
  using Container::assign;
  using Container::emplace_back;
  using Container::pop_back;
  using Container::push_back;
  using Container::resize;

  static constexpr size_type npos = static_cast<size_type>(-1);
  // Objects this small are searched member by member.
  static constexpr size_type kIndexFrom = 12;

  // Empty, or a power-of-two table of member positions plus one (0: free),
  // at most half full, probed linearly from the key's hash.
  std::vector<size_type> slots_;

  iterator iterator_at(size_type pos) {
    return pos == npos ? this->end() : this->begin() + static_cast<std::ptrdiff_t>(pos);
  }

  size_type position(std::string_view key) const noexcept {
    const value_type* items = this->data();
    if (slots_.empty()) {
      for (size_type i = 0, n = this->size(); i < n; ++i) {
        if (std::string_view(items[i].first) == key) return i;
      }
      return npos;
    }
    const size_type mask = slots_.size() - 1;
    for (size_type s = json_detail::key_hash(key) & mask;; s = (s + 1) & mask) {
      const size_type p = slots_[s];
      if (p == 0) return npos;
      if (std::string_view(items[p - 1].first) == key) return p - 1;
    }
  }

  void place(size_type pos) noexcept {
    const size_type mask = slots_.size() - 1;
    size_type s = json_detail::key_hash(this->data()[pos].first) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = pos + 1;
  }

  void rebuild_index() {
    slots_.clear();
    const size_type n = this->size();
    if (n < kIndexFrom) return;
    size_type capacity = 32;
    while (capacity < 4 * n) capacity *= 2;
    slots_.assign(capacity, 0);
    for (size_type i = 0; i < n; ++i) place(i);
  }

  // Indexes the member just appended, growing the table when it fills.
  void index_last() {
    if (slots_.empty() ? this->size() >= kIndexFrom : 2 * this->size() > slots_.size()) {
      rebuild_index();
    } else if (!slots_.empty()) {
      place(this->size() - 1);
    }
  }

  template <class KeyType>
  std::pair<iterator, bool> add(KeyType&& key, T&& t) {
    const size_type pos = position(key);
    if (pos != npos) return {iterator_at(pos), false};
    Container::emplace_back(std::forward<KeyType>(key), std::move(t));
    index_last();
    return {std::prev(this->end()), true};
  }

  T& member(std::string_view key) {
    const size_type pos = position(key);
    if (pos == npos) throw std::out_of_range("key not found");
    return Container::operator[](pos).second;
  }
  const T& member(std::string_view key) const {
    const size_type pos = position(key);
    if (pos == npos) throw std::out_of_range("key not found");
    return Container::operator[](pos).second;
  }

  size_type erase_key(std::string_view key) {
    const size_type pos = position(key);
    if (pos == npos) return 0;
    erase(this->cbegin() + static_cast<std::ptrdiff_t>(pos));
    return 1;
  }
};

// Member order is kept as inserted (it is observable almost everywhere).
using Json = nlohmann::basic_json<JsonObjectMap>;

// The deepest nesting of arrays and objects that loads() reads, about what
// the reference client's reader manages before it runs out of recursion.
inline constexpr int kMaxJsonDepth = 1000;

struct DumpOptions {
  // Spaces per level; none writes everything on one line.
  std::optional<int> indent;
  // Between items; by default ", " on one line and "," when indented.
  std::optional<std::string> item_separator;
  // Between a key and its value.
  std::string key_separator = ": ";
  bool sort_keys = false;
  // Escape every non-ASCII character as \uXXXX.
  bool ensure_ascii = true;
  // Write NaN and infinities as NaN / Infinity; otherwise they are a ValueError.
  bool allow_nan = true;
};

// ValueError when the value nests deeper than the writer goes
// (kMaxJsonDepth levels and a margin for values wrapped around read ones).
std::string dumps(const Json& value, const DumpOptions& options = {});

// The compact form (",", ":") with sorted keys, used for digests.
std::string dumps_canonical(const Json& value, bool ensure_ascii = true);

// A JSON text that does not parse. Its message is the reader's description
// followed by ": line L column C (char N)" (columns and offsets in characters).
class JSONDecodeError : public ValueError {
 public:
  JSONDecodeError(std::string msg, std::size_t lineno, std::size_t colno, std::size_t pos);
  std::string_view type_name() const noexcept override { return "JSONDecodeError"; }
  const std::string& msg() const noexcept { return msg_; }
  std::size_t lineno() const noexcept { return lineno_; }
  std::size_t colno() const noexcept { return colno_; }
  std::size_t pos() const noexcept { return pos_; }

 private:
  std::string msg_;
  std::size_t lineno_, colno_, pos_;
};

// Parses JSON text keeping member order, as the reference client's
// json.loads does: NaN, Infinity and -Infinity are read; an integer is
// exact within 64 bits and beyond that the nearest double; a number beyond
// a double's range is an infinity (1e-400 is 0.0); a key given twice keeps
// its first position and its last value. A leading UTF-8 byte-order mark is
// skipped, as for a body read from bytes.
// Invalid text throws JSONDecodeError with the reference descriptions
// ("Expecting value: line 1 column 1 (char 0)"); nesting deeper than
// kMaxJsonDepth throws JSONDecodeError too; text that is not UTF-8 throws
// UnicodeDecodeError. Both are ValueErrors.
Json loads(std::string_view text);

// The value of an optional, or null.
template <class T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace base
