// A JSON printer that streams, in nlohmann::json's dump(2) layout.
#include "shell/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <ostream>

#include <nlohmann/json.hpp>

namespace {

constexpr size_t kFlushSize = 1 << 16;

// Bytes that dump copies as they are (with ensure_ascii off).
bool plainByte(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

}  // namespace

JsonWriter::JsonWriter(std::ostream& out) : out_(&out) {
    buffer_.reserve(kFlushSize + 4096);
}

JsonWriter::JsonWriter(const JsonWriter& inside, bool first)
    : out_(nullptr), levels_(inside.levels_) {
    levels_.back().empty = first;
}

JsonWriter::~JsonWriter() {
    flush();
}

void JsonWriter::flush() {
    if (!out_) return;
    out_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
}

std::string JsonWriter::takePrinted() {
    return std::move(buffer_);
}

void JsonWriter::appendPrinted(std::string_view text) {
    if (text.empty()) return;
    levels_.back().empty = false;
    if (!out_) {
        buffer_.append(text);
        return;
    }
    flush();
    out_->write(text.data(), static_cast<std::streamsize>(text.size()));
}

void JsonWriter::indent() {
    buffer_.push_back('\n');
    buffer_.append(2 * levels_.size(), ' ');
}

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.empty) buffer_.push_back(',');
    level.empty = false;
    indent();
}

void JsonWriter::key(std::string_view name) {
    Level& level = levels_.back();
    if (!level.empty) buffer_.push_back(',');
    level.empty = false;
    indent();
    quoted(name);
    put(": ");
    afterKey_ = true;
}

void JsonWriter::beginObject() {
    beforeValue();
    buffer_.push_back('{');
    levels_.push_back({true, true});
}

void JsonWriter::beginArray() {
    beforeValue();
    buffer_.push_back('[');
    levels_.push_back({false, true});
}

void JsonWriter::endObject() {
    close('}');
}

void JsonWriter::endArray() {
    close(']');
}

void JsonWriter::close(char bracket) {
    bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty) indent();
    buffer_.push_back(bracket);
    if (buffer_.size() >= kFlushSize) flush();
}

void JsonWriter::value(std::string_view text) {
    beforeValue();
    quoted(text);
}

void JsonWriter::quoted(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return plainByte(c); })) {
        buffer_.push_back('"');
        buffer_.append(text);
        buffer_.push_back('"');
        return;
    }
    // escapes and invalid bytes: let the library's own serializer print them
    using nlohmann::json;
    nlohmann::detail::serializer<json> serializer(nlohmann::detail::output_adapter<char>(buffer_),
                                                  ' ', json::error_handler_t::replace);
    serializer.dump(json(std::string(text)), false, false, 0);
}

void JsonWriter::value(bool b) {
    beforeValue();
    put(b ? "true" : "false");
}

void JsonWriter::value(double x) {
    beforeValue();
    if (!std::isfinite(x)) {
        put("null");
        return;
    }
    std::array<char, 64> digits;
    char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), x);
    buffer_.append(digits.data(), end);
}

template <class Int>
void JsonWriter::integer(Int n) {
    beforeValue();
    std::array<char, 24> digits;
    auto result = std::to_chars(digits.data(), digits.data() + digits.size(), n);
    buffer_.append(digits.data(), result.ptr);
}

void JsonWriter::signedValue(int64_t n) {
    integer(n);
}

void JsonWriter::unsignedValue(uint64_t n) {
    integer(n);
}

void writeObject(JsonWriter& w, std::vector<JsonMember> members) {
    std::sort(members.begin(), members.end(),
              [](const JsonMember& a, const JsonMember& b) { return a.name < b.name; });
    w.beginObject();
    for (const JsonMember& member : members) {
        w.key(member.name);
        member.write(w);
    }
    w.endObject();
}
