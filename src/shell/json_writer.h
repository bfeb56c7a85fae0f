// A JSON printer that streams: the text nlohmann::json's dump(2) would print for the same
// document, byte for byte, without building the document first.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out);
    // Values that go on in the array `inside` stands in, printed apart into a text of their
    // own (on another thread, say) and put in with appendPrinted; `first` when nothing
    // precedes them in that array.
    JsonWriter(const JsonWriter& inside, bool first);
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The next member's key; its value follows.
    void key(std::string_view name);

    void value(std::string_view text);  // invalid UTF-8 replaced by U+FFFD, as dump does
    void value(const std::string& text) { value(std::string_view(text)); }
    void value(const char* text) { value(std::string_view(text)); }
    void value(bool b);
    void value(double x);                                   // non-finite as null
    void value(float x) { value(static_cast<double>(x)); }  // printed as the double it widens to
    template <class Int, std::enable_if_t<std::is_integral_v<Int>, int> = 0>
    void value(Int n) {
        if constexpr (std::is_signed_v<Int>)
            signedValue(n);
        else
            unsignedValue(n);
    }
    template <class T, size_t N>
    void value(const std::array<T, N>& items) {
        beginArray();
        for (const T& item : items) value(item);
        endArray();
    }
    void flush();
    // The text a writer made with the second constructor printed; it is left empty.
    std::string takePrinted();
    // That text, after the values printed so far in the current array.
    void appendPrinted(std::string_view text);

private:
    void beforeValue();
    void signedValue(int64_t n);
    void unsignedValue(uint64_t n);
    template <class Int>
    void integer(Int n);
    void close(char bracket);
    void indent();
    void quoted(std::string_view text);
    void put(std::string_view text) { buffer_.append(text); }

    std::ostream* out_;  // none: the text stays in the buffer
    std::string buffer_;
    struct Level {
        bool object;
        bool empty;
    };
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

// A member of an object written by a function: keys are printed sorted, as a std::map-backed
// json object orders them, whatever order the members were listed in.
struct JsonMember {
    std::string_view name;
    std::function<void(JsonWriter&)> write;
};
void writeObject(JsonWriter& w, std::vector<JsonMember> members);

// The members of every object of one kind (an atom), each one line in a table; sorted once.
template <class T>
class JsonFields {
public:
    struct Field {
        std::string_view name;
        void (*write)(JsonWriter&, const T&);
    };
    JsonFields(std::initializer_list<Field> fields) : fields_(fields) {
        std::sort(fields_.begin(), fields_.end(),
                  [](const Field& a, const Field& b) { return a.name < b.name; });
    }
    void write(JsonWriter& w, const T& object) const {
        w.beginObject();
        writeMembers(w, object);
        w.endObject();
    }
    // The members alone, for an object that has more of its own.
    void writeMembers(JsonWriter& w, const T& object) const {
        for (const Field& field : fields_) {
            w.key(field.name);
            field.write(w, object);
        }
    }

private:
    std::vector<Field> fields_;
};
