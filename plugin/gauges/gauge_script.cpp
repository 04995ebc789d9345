/*
 * Runs gauge scripts, a postfix language whose values are floats. The Tokenizer cuts a script into
 * tokens. Classify names each token's class and operation, using a binary search over the words
 * packed as numbers. Evaluate applies each token to an OperandStack and returns the top value, or
 * 0 when the stack is empty. Variables are reached through GaugeVariableStore, which holds each
 * variable's key as name + "," + unit, finds it case-insensitively through an open-addressed table
 * of indices, and keeps the values in working. RegisterScript must run before a script's variables
 * can be read or written: it adds every read token it finds, including those inside if{ and els{
 * blocks, then zeroes all values.
 */
#include "plugin/gauges/gauge_script.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <limits>

#include "plugin/core/trace.h"
#include "plugin/gauges/gauge_math.h"
#include "plugin/gauges/gauge_text.h"

namespace Orv {

namespace {

constexpr int32_t kKeyword = TRACE_KEYWORD_GDP_PANEL;

using GaugeText::Fold;
using GaugeText::kPi;
using GaugeText::Truncate;

// Whether text equals word (lower case ASCII) in any letter case.
bool Equals(std::wstring_view text, std::string_view word) {
    // Only text is folded, so word must already be lower case ASCII to ever match.
    if (text.size() != word.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (Fold(text[i]) != static_cast<wchar_t>(word[i]))
            return false;
    return true;
}

bool StartsWith(std::wstring_view text, std::string_view word) {
    return text.size() >= word.size() && Equals(text.substr(0, word.size()), word);
}

// A hash of the key name + "," + unit with letters folded: FNV-1a of its
// length and its last characters.  Gauge variable names share long
// prefixes ("sim/cockpit2/gauges/indicators/") and differ at their ends, so
// the prefix would add nothing but time.  The key is hashed as one text, so
// that "a,b" + "c" and "a" + "b,c" hash alike, as the same key must.
size_t HashKey(std::wstring_view name, std::wstring_view unit) {
    constexpr size_t kTail = 32;
    const size_t length = name.size() + 1 + unit.size();
    // The key's full length goes into the hash first. Two keys with the same last 32 characters
    // but different lengths therefore still get different hashes.
    uint32_t hash = (2166136261u ^ static_cast<uint32_t>(length)) * 16777619u;
    auto add = [&hash](std::wstring_view text) {
        for (wchar_t c : text)
            hash = (hash ^ static_cast<uint32_t>(Fold(c))) * 16777619u;
    };
    // Example: a 40-character name with a 5-character unit gives length 46 and from 14. That
    // hashes name[14..40), the comma, and all of the unit: 32 characters. A 3-character name with
    // a 40-character unit gives from 12, so the name and comma are skipped and the unit is hashed
    // from its 9th character.
    const size_t from = length > kTail ? length - kTail : 0;  // in the joined key
    if (from < name.size())
        add(name.substr(from));
    if (from <= name.size())
        add(L",");
    add(unit.substr(from > name.size() + 1 ? from - name.size() - 1 : 0));
    return hash;
}

// Whether text and other (as long) are equal with letters folded; the
// characters compare as they are first, since a script mostly spells a
// variable as the script that registered it did.
bool SameFolded(std::wstring_view text, std::wstring_view other) {
    // Precondition: other is at least as long as text. IsKeyOf ensures this by checking the total
    // size first.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != other[i] && Fold(text[i]) != Fold(other[i]))
            return false;
    return true;
}

// Whether a stored key is name + "," + unit, letters folded.
bool IsKeyOf(std::wstring_view key, std::wstring_view name, std::wstring_view unit) {
    // The size test comes first, so the comma index and both substrings are in range.
    return key.size() == name.size() + 1 + unit.size() && key[name.size()] == L',' &&
           SameFolded(name, key.substr(0, name.size())) &&
           SameFolded(unit, key.substr(name.size() + 1));
}

bool IsVariableKind(wchar_t kind) {
    // Only kinds a, e and p, in either case, name variables. Every other kind is ignored by
    // AddVariable, and GetVariable and SetVariable treat it as absent.
    wchar_t k = Fold(kind);
    return k == L'a' || k == L'e' || k == L'p';
}

// The operand stack: values on the C stack, the heap only past
// kInlineStackDepth.
class OperandStack {
public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    float top() const { return At(size_ - 1); }
    float pop() { return At(--size_); }
    void clear() { size_ = 0; }
    void push(float v) {
        // The first kInlineStackDepth values live in inline_, and deeper ones live in heap_.
        if (size_ < kInlineStackDepth) {
            inline_[size_] = v;
        } else {
            size_t spill = size_ - kInlineStackDepth;
            // heap_ never shrinks on pop or clear. A slot left from an earlier, deeper stack is
            // overwritten in place, so heap_.size() stays at least size_ - kInlineStackDepth.
            if (spill < heap_.size())
                heap_[spill] = v;
            else
                heap_.push_back(v);
        }
        ++size_;
    }

private:
    // top and pop do not check for an empty stack. Evaluate tests empty() or size() before each
    // call.
    float At(size_t i) const {
        return i < kInlineStackDepth ? inline_[i] : heap_[i - kInlineStackDepth];
    }

    // Left uninitialised; only indices below size_ are ever read.
    float inline_[kInlineStackDepth];
    std::vector<float> heap_;
    size_t size_ = 0;
};

// Cuts a script into tokens.  The text ends at its end or at a NUL.
class Tokenizer {
public:
    explicit Tokenizer(std::wstring_view text) : text_(text) {
        // Everything from the first NUL on is dropped before tokenising.
        size_t nul = text_.find(L'\0');
        if (nul != std::wstring_view::npos)
            text_ = text_.substr(0, nul);
    }

    bool Next(std::wstring_view* token) {
        if (pos_ >= text_.size())
            return false;
        size_t start = pos_;
        // A space inside parentheses or braces does not end a token. So "10 if{ 2 3 + } els{ 4 }"
        // gives the three tokens "10", "if{ 2 3 + }" and "els{ 4 }", and "(A:alt, feet)" stays
        // whole.
        int paren = 0;
        int brace = 0;
        while (pos_ < text_.size()) {
            // Tokens never exceed kMaxScriptToken characters, which NumberValue's buffer relies
            // on.
            if (pos_ - start == kMaxScriptToken) {
                *token = text_.substr(start, kMaxScriptToken);
                ++pos_;  // the character after a full token is lost
                return true;
            }
            wchar_t c = text_[pos_];
            // Two spaces in a row give an empty token. A trailing space gives none, because the
            // next call finds pos_ at the end.
            if (c == L' ' && paren <= 0 && brace < 1) {
                *token = text_.substr(start, pos_ - start);
                ++pos_;
                return true;
            }
            if (c == L'(')
                ++paren;
            else if (c == L')')
                --paren;
            else if (c == L'{')
                ++brace;
            else if (c == L'}')
                --brace;
            ++pos_;
        }
        *token = text_.substr(start);
        return true;
    }

private:
    std::wstring_view text_;
    size_t pos_ = 0;
};

enum class TokenClass {
    Number,
    StackWord,
    Unary,
    Binary,
    Comparison,
    If,
    Else,
    Write,
    Read,
    Other,
};

// Grouped by token class. Pi doubles as the placeholder op for Number, If, Else, Read, Write and
// Other tokens, which carry no operation.
enum class Op : uint8_t {
    // stack words
    Pi,
    Drop,
    Clear,
    // unary
    Negate,
    Increment,
    Decrement,
    Truncate,
    Abs,
    Floor,
    Ceil,
    Cos,
    Sin,
    Tan,
    Acos,
    Asin,
    Atan,
    Ln,
    Exp,
    Square,
    Sqrt,
    Duplicate,
    Pop,
    // Falls to Unary's default case, so the value is popped and pushed back unchanged. Its only
    // effect is on an empty stack, where nothing happens.
    Same,
    DegNorm,
    RadNorm,
    RadToDeg,
    DegToRad,
    // binary
    Add,
    Subtract,
    Multiply,
    Divide,
    Min,
    Max,
    Pow,
    Atan2,
    IntDivide,
    Log,
    Swap,
    // comparisons
    Equal,
    NotEqual,
    Greater,
    Less,
    GreaterEqual,
    LessEqual,
};

struct Word {
    std::string_view name;
    TokenClass tokenClass;
    Op op;
};

// In the order of the classes: the unary table before the binary one, so
// that "%" is always the unary function.
constexpr Word kWords[] = {
    {"pi", TokenClass::StackWord, Op::Pi},
    {"b", TokenClass::StackWord, Op::Drop},
    {"c", TokenClass::StackWord, Op::Clear},
    {"/-/", TokenClass::Unary, Op::Negate},
    {"++", TokenClass::Unary, Op::Increment},
    {"--", TokenClass::Unary, Op::Decrement},
    {"%", TokenClass::Unary, Op::Truncate},
    {"abs", TokenClass::Unary, Op::Abs},
    {"flr", TokenClass::Unary, Op::Floor},
    {"ceil", TokenClass::Unary, Op::Ceil},
    {"cos", TokenClass::Unary, Op::Cos},
    {"sin", TokenClass::Unary, Op::Sin},
    {"tg", TokenClass::Unary, Op::Tan},
    {"acos", TokenClass::Unary, Op::Acos},
    {"asin", TokenClass::Unary, Op::Asin},
    {"atg", TokenClass::Unary, Op::Atan},
    {"lg", TokenClass::Unary, Op::Ln},
    {"ln", TokenClass::Unary, Op::Ln},
    {"exp", TokenClass::Unary, Op::Exp},
    {"sqr", TokenClass::Unary, Op::Square},
    {"sqrt", TokenClass::Unary, Op::Sqrt},
    {"d", TokenClass::Unary, Op::Duplicate},
    {"p", TokenClass::Unary, Op::Pop},
    {"ctg", TokenClass::Unary, Op::Same},
    {"eps", TokenClass::Unary, Op::Same},
    {"near", TokenClass::Unary, Op::Same},
    {"dnor", TokenClass::Unary, Op::DegNorm},
    {"d360", TokenClass::Unary, Op::DegNorm},
    {"rdeg", TokenClass::Unary, Op::DegNorm},
    {"rnor", TokenClass::Unary, Op::RadNorm},
    {"rddg", TokenClass::Unary, Op::RadToDeg},
    {"dgrd", TokenClass::Unary, Op::DegToRad},
    {"+", TokenClass::Binary, Op::Add},
    {"-", TokenClass::Binary, Op::Subtract},
    {"*", TokenClass::Binary, Op::Multiply},
    {"/", TokenClass::Binary, Op::Divide},
    {"min", TokenClass::Binary, Op::Min},
    {"max", TokenClass::Binary, Op::Max},
    {"pow", TokenClass::Binary, Op::Pow},
    {"atn2", TokenClass::Binary, Op::Atan2},
    {"div", TokenClass::Binary, Op::IntDivide},
    {"log", TokenClass::Binary, Op::Log},
    {"r", TokenClass::Binary, Op::Swap},
    {"==", TokenClass::Comparison, Op::Equal},
    {"!=", TokenClass::Comparison, Op::NotEqual},
    {"&gt;", TokenClass::Comparison, Op::Greater},
    {"&lt;", TokenClass::Comparison, Op::Less},
    {"&gt;=", TokenClass::Comparison, Op::GreaterEqual},
    {"&lt;=", TokenClass::Comparison, Op::LessEqual},
    {">", TokenClass::Comparison, Op::Greater},
    {"<", TokenClass::Comparison, Op::Less},
    {">=", TokenClass::Comparison, Op::GreaterEqual},
    {"<=", TokenClass::Comparison, Op::LessEqual},
};

// The longest table words, "&gt;=" and "&lt;=", have five characters. At 8 bits each they fit in
// 40 bits.
constexpr size_t kLongestWord = 5;

// A word of the tables as one number: its characters, letters folded, one
// byte each; 0 for what can be no word (too long, empty, not ASCII).  Words
// hold no NUL, so words of different lengths never share a number.
constexpr uint64_t PackWord(std::string_view word) {
    // Example: "pi" packs to 0x7069. Table words are lower case already, so they need no folding
    // to match PackToken's folded result.
    uint64_t key = 0;
    for (char c : word)
        key = key << 8 | static_cast<uint8_t>(c);
    return key;
}

uint64_t PackToken(std::wstring_view token) {
    if (token.empty() || token.size() > kLongestWord)
        return 0;
    uint64_t key = 0;
    for (wchar_t c : token) {
        // A character outside 1..0x7F returns 0, and 0 matches no table word.
        if (c <= 0 || c > 0x7F)
            return 0;
        key = key << 8 | static_cast<uint8_t>(Fold(c));
    }
    return key;
}

struct Classified {
    TokenClass tokenClass;
    Op op;
};

struct PackedWord {
    uint64_t key;
    Classified classified;
};

// The words sorted by their numbers, for a binary search.  Every word is in
// the tables once, so the order of the classes is kept.
constexpr auto kPackedWords = [] {
    // Built and sorted at compile time, so Classify only searches.
    std::array<PackedWord, std::size(kWords)> packed{};
    for (size_t i = 0; i < std::size(kWords); ++i)
        packed[i] = {PackWord(kWords[i].name), {kWords[i].tokenClass, kWords[i].op}};
    std::sort(packed.begin(), packed.end(),
              [](const PackedWord& a, const PackedWord& b) { return a.key < b.key; });
    return packed;
}();

// A word longer than kLongestWord would pack to a number that PackToken can never produce, so it
// could never be matched.
static_assert(std::all_of(std::begin(kWords), std::end(kWords),
                          [](const Word& word) {
                              return !word.name.empty() && word.name.size() <= kLongestWord;
                          }),
              "a word longer than the longest");
// Two equal keys would make the binary search return either entry.
static_assert(std::adjacent_find(kPackedWords.begin(), kPackedWords.end(),
                                 [](const PackedWord& a, const PackedWord& b) {
                                     return a.key == b.key;
                                 }) == kPackedWords.end(),
              "a word is in the tables twice");

// An empty token passes this test, so it is classified as a Number and NumberValue reads it as 0.
bool IsDigits(std::wstring_view token) {
    for (wchar_t c : token)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

Classified Classify(std::wstring_view token) {
    // Only digit strings are numbers. "1.5" and "-3" match nothing below and fall through to
    // Other, which Evaluate ignores.
    if (IsDigits(token))
        return {TokenClass::Number, Op::Pi};
    if (uint64_t key = PackToken(token)) {
        auto word = std::lower_bound(
            kPackedWords.begin(), kPackedWords.end(), key,
            [](const PackedWord& entry, uint64_t wanted) { return entry.key < wanted; });
        if (word != kPackedWords.end() && word->key == key)
            return word->classified;
    }
    // The table lookup comes first. A token reaches these prefix tests only if it is not a table
    // word.
    if (StartsWith(token, "if{"))
        return {TokenClass::If, Op::Pi};
    if (StartsWith(token, "els{"))
        return {TokenClass::Else, Op::Pi};
    // "(>" or "(&" marks a write, as in "(>A:name, unit)". Any other token that starts with "(" is
    // a read.
    if (!token.empty() && token[0] == L'(') {
        if (token.size() >= 2 && (token[1] == L'&' || token[1] == L'>'))
            return {TokenClass::Write, Op::Pi};
        return {TokenClass::Read, Op::Pi};
    }
    return {TokenClass::Other, Op::Pi};
}

// A digits-only token's value, as wcstod reads it.
float NumberValue(std::wstring_view token) {
    // Up to 15 digits, the value is built exactly in a double. Longer tokens go to wcstod, and the
    // buffer fits because tokens never exceed kMaxScriptToken.
    if (token.size() <= 15) {
        double value = 0.0;
        for (wchar_t c : token)
            value = value * 10.0 + static_cast<double>(c - L'0');
        return static_cast<float>(value);
    }
    wchar_t buffer[kMaxScriptToken + 1];
    token.copy(buffer, token.size());
    buffer[token.size()] = L'\0';
    return static_cast<float>(std::wcstod(buffer, nullptr));
}

// The text between an if{ or els{ token's first "{" (and the "{" and spaces
// after it) and the character before its last "}" (the space that the
// author writes before it): "if{ 1 }" holds "1", "if{1}" nothing.
std::wstring_view BlockOf(std::wstring_view token) {
    // Example: "if{ 2 3 + }" has open 2 and close 10. start begins at 3 and moves past the space
    // to 4, end is 9, and the block is "2 3 +".
    size_t open = token.find(L'{');
    size_t close = token.rfind(L'}');
    if (open == std::wstring_view::npos || close == std::wstring_view::npos || close <= open)
        return {};
    size_t start = open + 1;
    size_t end = close - 1;
    // Only braces and spaces are skipped. In "if{ if{ 1 } }" the inner block keeps its "if{"
    // prefix and is tokenised again.
    while (start < end && (token[start] == L'{' || token[start] == L' '))
        ++start;
    return start < end ? token.substr(start, end - start) : std::wstring_view();
}

struct VariableToken {
    wchar_t kind = L' ';
    std::wstring_view name;
    std::wstring_view unit;
};

std::wstring_view SkipSpaces(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == L' ')
        ++i;
    return text.substr(i);
}

VariableToken ParseVariable(std::wstring_view token) {
    VariableToken v;
    // With no colon, kind stays a space, which IsVariableKind rejects. A read then pushes 0.
    size_t colon = token.find(L':');
    if (colon == std::wstring_view::npos)
        return v;
    v.kind = colon > 0 ? token[colon - 1] : L' ';
    // The last comma and last ")" bound the name and unit. "(A:alt, feet)" gives kind 'A', name
    // "alt" and unit "feet". Only leading spaces are removed, so "(A:alt , feet)" has the name
    // "alt ".
    size_t comma = token.rfind(L',');
    size_t close = token.rfind(L')');
    size_t nameStart = colon + 1;
    size_t nameEnd = comma != std::wstring_view::npos   ? comma
                     : close != std::wstring_view::npos ? close
                                                        : token.size();
    if (nameEnd > nameStart)
        v.name = SkipSpaces(token.substr(nameStart, nameEnd - nameStart));
    if (comma != std::wstring_view::npos) {
        size_t unitEnd = close != std::wstring_view::npos && close > comma ? close : token.size();
        // A ")" before the comma leaves the unit empty.
        if (close != std::wstring_view::npos && close < comma)
            unitEnd = comma + 1;
        v.unit = SkipSpaces(token.substr(comma + 1, unitEnd - (comma + 1)));
    }
    // Names and units are cut to kMaxScriptToken characters, as their tokens already are.
    if (v.name.size() > kMaxScriptToken)
        v.name = v.name.substr(0, kMaxScriptToken);
    if (v.unit.size() > kMaxScriptToken)
        v.unit = v.unit.substr(0, kMaxScriptToken);
    return v;
}

// Trigonometric words work in radians. Duplicate and Pop never reach here, because Evaluate
// handles them first.
float Unary(Op op, float x) {
    switch (op) {
        case Op::Negate:
            return -x;
        case Op::Increment:
            return x + 1.0f;
        case Op::Decrement:
            return x - 1.0f;
        case Op::Truncate:
            return static_cast<float>(Truncate(x));
        case Op::Abs:
            return std::fabs(x);
        case Op::Floor:
            return std::floor(x);
        case Op::Ceil:
            return std::ceil(x);
        case Op::Cos:
            return std::cos(x);
        case Op::Sin:
            return std::sin(x);
        case Op::Tan:
            return std::tan(x);
        case Op::Acos:
            return std::acos(x);
        case Op::Asin:
            return std::asin(x);
        case Op::Atan:
            return std::atan(x);
        case Op::Ln:
            return std::log(x);
        case Op::Exp:
            return std::exp(x);
        case Op::Square:
            return x * x;
        case Op::Sqrt:
            return std::sqrt(x);
        case Op::DegNorm:
            return GaugeMath::Normalise(x, 360.0f);
        case Op::RadNorm:
            return GaugeMath::Normalise(x, 6.2831855f);
        case Op::RadToDeg:
            return x * 180.0f / kPi;
        case Op::DegToRad:
            return x * kPi / 180.0f;
        default:
            return x;
    }
}

// Both values are truncated before an integer division. For example, 7.9 div 2.5 is 7 / 2 = 3. A
// zero divisor after truncation, such as 0.4, gives 0.
float IntegerQuotient(float a, float b) {
    int64_t n = Truncate(a);
    int64_t d = Truncate(b);
    if (d == 0)
        return 0.0f;
    return static_cast<float>(n / d);
}

// a is the deeper value and b the top, so "10 4 -" gives 6 and "10 4 /" gives 2.5.
float Binary(Op op, float a, float b) {
    switch (op) {
        case Op::Add:
            return a + b;
        case Op::Subtract:
            return a - b;
        case Op::Multiply:
            return a * b;
        case Op::Divide:
            return a / b;
        case Op::Min:
            return b > a ? a : b;
        case Op::Max:
            return a > b ? a : b;
        case Op::Pow:
            return std::pow(a, b);
        case Op::Atan2:
            return std::atan2(a, b);
        case Op::IntDivide:
            return IntegerQuotient(a, b);
        default:
            return 0.0f;
    }
}

// The default case serves LessEqual.
bool Compare(Op op, float a, float b) {
    switch (op) {
        case Op::Equal:
            return a == b;
        case Op::NotEqual:
            return a != b;
        case Op::Greater:
            return a > b;
        case Op::Less:
            return a < b;
        case Op::GreaterEqual:
            return a >= b;
        default:
            return a <= b;
    }
}

float Evaluate(GaugeEvaluationContext& context, std::wstring_view script);

// A new context gives the block its own stack and its own if/els flag. The store is shared, so the
// block's writes persist.
float EvaluateBlock(GaugeVariableStore* store, std::wstring_view token) {
    std::wstring_view block = BlockOf(token);
    if (block.empty())
        return 0.0f;
    GaugeEvaluationContext inner{store, false};
    return Evaluate(inner, block);
}

float Evaluate(GaugeEvaluationContext& context, std::wstring_view script) {
    OperandStack stack;
    Tokenizer tokens(script);
    std::wstring_view token;
    while (tokens.Next(&token)) {
        Classified c = Classify(token);
        switch (c.tokenClass) {
            case TokenClass::Number:
                stack.push(NumberValue(token));
                break;
            case TokenClass::StackWord:
                // "b" drops the top value if there is one. "c" empties the stack.
                if (c.op == Op::Pi)
                    stack.push(kPi);
                else if (c.op == Op::Clear)
                    stack.clear();
                else if (!stack.empty())
                    stack.pop();
                break;
            case TokenClass::Unary: {
                // A unary word on an empty stack is skipped and leaves nothing behind.
                if (stack.empty())
                    break;
                float x = stack.pop();
                if (c.op == Op::Duplicate) {
                    stack.push(x);
                    stack.push(x);
                } else if (c.op != Op::Pop) {
                    stack.push(Unary(c.op, x));
                }
                break;
            }
            case TokenClass::Binary: {
                // With fewer than two values, the word is ignored and the stack is left as it was.
                if (stack.size() < 2)
                    break;
                float b = stack.pop();
                float a = stack.pop();
                // "r" swaps the two top values.
                if (c.op == Op::Swap) {
                    stack.push(b);
                    stack.push(a);
                } else {
                    stack.push(Binary(c.op, a, b));
                }
                break;
            }
            case TokenClass::Comparison: {
                if (stack.size() < 2)
                    break;
                float b = stack.pop();
                float a = stack.pop();
                stack.push(Compare(c.op, a, b) ? 1.0f : 0.0f);
                break;
            }
            case TokenClass::If:
                if (stack.empty())
                    break;
                // The condition is consumed. When it is false, nothing is pushed and a later els
                // runs. The flag lives in the context, so it carries over to the next script
                // evaluated with the same context.
                context.lastCondition = stack.pop() > 0.0f;
                if (context.lastCondition)
                    stack.push(EvaluateBlock(context.store, token));
                break;
            case TokenClass::Else:
                // An els that comes before any if uses the flag the context was created with.
                if (!context.lastCondition)
                    stack.push(EvaluateBlock(context.store, token));
                break;
            case TokenClass::Read: {
                VariableToken v = ParseVariable(token);
                // Without a store, a read pushes 0 so that the stack stays balanced.
                stack.push(context.store ? context.store->GetVariable(v.kind, v.name, v.unit)
                                         : 0.0f);
                break;
            }
            case TokenClass::Write:
                if (!stack.empty() && context.store) {
                    VariableToken v = ParseVariable(token);
                    // The written value stays on the stack, so "5 (>A:x,u)" still leaves 5 as the
                    // result.
                    context.store->SetVariable(v.kind, v.name, v.unit, stack.top());
                }
                break;
            case TokenClass::Other:
                break;
        }
    }
    return stack.empty() ? 0.0f : stack.top();
}

// Only read tokens add variables, including reads inside nested blocks. A write to a key that no
// script reads finds no index and is dropped.
void Register(GaugeVariableStore& store, std::wstring_view script) {
    Tokenizer tokens(script);
    std::wstring_view token;
    while (tokens.Next(&token)) {
        switch (Classify(token).tokenClass) {
            case TokenClass::Read: {
                VariableToken v = ParseVariable(token);
                store.AddVariable(v.kind, v.name, v.unit);
                break;
            }
            case TokenClass::If:
            case TokenClass::Else:
                Register(store, BlockOf(token));
                break;
            default:
                break;
        }
    }
}

}  // namespace

std::vector<std::string_view> GaugeScriptWords() {
    std::vector<std::string_view> words;
    // In table order, so a name that shares its op with another, such as "lg" and "ln", is still
    // listed.
    for (const Word& word : kWords)
        words.push_back(word.name);
    return words;
}

void GaugeVariableStore::RegisterScript(const wchar_t* script) {
    ORV_TRACE_SCOPE(kKeyword);
    if (script)
        Register(*this, script);
    // Every value is reset to 0 and sized to count, including values already registered. This
    // happens even for a null script.
    current.assign(static_cast<size_t>(count), 0.0f);
    working.assign(static_cast<size_t>(count), 0.0f);
}

void GaugeVariableStore::AddVariable(wchar_t kind, std::wstring_view name, std::wstring_view unit) {
    ORV_TRACE_SCOPE(kKeyword);
    // Keys differing only in letter case count as duplicates, and the first spelling is kept.
    if (!IsVariableKind(kind) || IndexOf(name, unit) >= 0)
        return;
    std::wstring key;
    key.reserve(name.size() + 1 + unit.size());
    key.append(name).append(1, L',').append(unit);
    names.emplace_back(name);
    // keyText_ and names must hold the new entry before Index reads them by index.
    keyText_.push_back(key);
    keys.emplace(std::move(key), count);
    Index(count);
    ++count;
}

int32_t GaugeVariableStore::IndexOf(std::wstring_view name, std::wstring_view unit) const {
    if (slots_.empty())
        return -1;
    const size_t mask = slots_.size() - 1;
    // Linear probing from the hash. The table stays at most half full, so an empty slot (-1)
    // always ends the search.
    for (size_t slot = HashKey(name, unit) & mask;; slot = (slot + 1) & mask) {
        int32_t index = slots_[slot];
        if (index < 0)
            return -1;
        if (IsKeyOf(keyText_[static_cast<size_t>(index)], name, unit))
            return index;
    }
}

void GaugeVariableStore::Index(int32_t index) {
    // Grown to keep at most half of the slots used, every key placed anew.
    if (static_cast<size_t>(index + 1) * 2 > slots_.size()) {
        slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, -1);
        // These calls never grow the table again, because each i satisfies (i + 1) * 2 <= the new
        // size.
        for (int32_t i = 0; i < index; ++i)
            Index(i);
    }
    const std::wstring_view key = keyText_[static_cast<size_t>(index)];
    const size_t nameLength = names[static_cast<size_t>(index)].size();
    const size_t mask = slots_.size() - 1;
    // The key is split at the stored name's length. It then hashes exactly as IndexOf hashes the
    // same name and unit.
    size_t slot = HashKey(key.substr(0, nameLength), key.substr(nameLength + 1)) & mask;
    while (slots_[slot] >= 0)
        slot = (slot + 1) & mask;
    slots_[slot] = index;
}

float GaugeVariableStore::GetVariable(wchar_t kind, std::wstring_view name,
                                      std::wstring_view unit) const {
    ORV_TRACE_SCOPE(kKeyword);
    if (!IsVariableKind(kind))
        return 0.0f;
    int32_t index = IndexOf(name, unit);
    // A variable added after the last RegisterScript has no value slot in working yet, so it reads
    // 0.
    if (index < 0 || index >= count || static_cast<size_t>(index) >= working.size())
        return 0.0f;
    float value = working[static_cast<size_t>(index)];
    // Units are matched case-insensitively, and conversions apply only when reading. For example,
    // 100 stored under "degcf" reads as 212. "ndegree" multiplies by the same factor as "pdegree"
    // but with the sign flipped.
    if (Equals(unit, "ndegree"))
        return value * -0.017453292f;
    if (Equals(unit, "pdegree"))
        return value * 0.017453292f;
    if (Equals(unit, "negative"))
        return -value;
    if (Equals(unit, "degcf"))
        return value * 1.8f + 32.0f;
    if (Equals(unit, "lbs"))
        return value * 0.453592f;
    if (Equals(unit, "psi"))
        return value * 144.0f;
    return value;
}

void GaugeVariableStore::SetVariable(wchar_t kind, std::wstring_view name, std::wstring_view unit,
                                     float value) {
    ORV_TRACE_SCOPE(kKeyword);
    if (!IsVariableKind(kind))
        return;
    int32_t index = IndexOf(name, unit);
    if (index < 0 || index >= count || static_cast<size_t>(index) >= working.size())
        return;
    // Stored as given. No unit conversion is applied on write.
    working[static_cast<size_t>(index)] = value;
}

float EvaluateScript(GaugeEvaluationContext& context, const wchar_t* script) {
    ORV_TRACE_SCOPE(kKeyword);
    // A null script evaluates to 0 and does not touch the context.
    if (!script)
        return 0.0f;
    return Evaluate(context, std::wstring_view(script));
}

}  // namespace Orv
