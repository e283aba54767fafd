// The program's own reference-counted strings.
//
// BasicString<T> is one pointer to a shared, never-changed body
// (P_BasicString<T>): copies share the body, and every operation that yields
// other text builds a new body. String holds 16-bit text (char16_t, the
// program's text unit) and AnsiString 8-bit text. Beside them: StringList
// (TVAList<String>), the Exception value (a message and a code), and the
// conversions between 16-bit text and 8-bit text in a code page, which go
// through runtime/text.h. Most of the program keeps plain zero-terminated
// char16_t arrays and the free functions of runtime/text.h; these classes
// serve window titles, resource identifiers (runtime/errors.h) and exceptions.
//
// Reference counts are atomic, so strings that share a body may live on
// different threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class ResId;

// Code-page index of the 8-bit conversions: negative is the application's
// encoding (Mac Roman), 0 Windows 1252, 1 Mac Roman, 2 Windows 932
// (Shift-JIS), 3 Mac Japanese.
constexpr int kCodePageApplication = -1;
constexpr int kCodePageWindows1252 = 0;
constexpr int kCodePageMacRoman = 1;
constexpr int kCodePageWindows932 = 2;
constexpr int kCodePageMacJapanese = 3;
extern const int g_CodePageList[4];  // 1252, 10000, 932, 10001

// The shared body of one text. Never changed once initialised.
template <typename T>
struct P_BasicString {
  T* text;                    // always zero-terminated
  uint32_t length;            // units before the terminator
  uint32_t hash;              // xor of all units
  std::atomic<int32_t> refs;  // holders of this body
  int32_t isStatic;           // text not owned, never freed
  int32_t singleBlock;        // header and text in one allocation

  static P_BasicString* Create();            // over the static blank text
  static P_BasicString* Create(uint32_t n);  // one block, room for n units + 0
  static P_BasicString* Create(T* owned);    // takes an array-allocated text
  void Init();                               // length and hash from the text
  static uint32_t CalcLength(const T* text);
  void Destroy();

  static T g_Blank[1];
};

template <typename T>
class BasicString {
 public:
  using Body = P_BasicString<T>;

  BasicString();
  BasicString(const T* text);             // copies up to the terminator
  BasicString(const T* text, int count);  // count < 0: up to the terminator
  BasicString(T unit, int count);         // unit repeated
  BasicString(const BasicString& other);
  ~BasicString();
  BasicString& operator=(const BasicString& other);

  static BasicString MakeFromAndOwnBuffer(T* owned);  // owned: new T[]
  void Assign(const T* text, int count);
  static const BasicString& Empty();

  operator const T*() const { return m_body->text; }
  const T* c_str() const { return m_body->text; }
  uint32_t Length() const { return m_body->length; }
  uint32_t Hash() const { return m_body->hash; }
  T At(uint32_t i) const { return i < m_body->length ? m_body->text[i] : T(0); }
  bool SharesBodyWith(const BasicString& other) const { return m_body == other.m_body; }
  int32_t RefCount() const { return m_body->refs.load(); }

  // Comparison: the collator's order (16-bit) or the script's text order.
  static int Compare(const BasicString& a, const BasicString& b);
  static int Compare(const T* a, uint32_t aLength, const T* b, uint32_t bLength);
  bool operator==(const BasicString& other) const;
  bool operator!=(const BasicString& other) const { return !(*this == other); }
  bool operator==(const T* text) const;
  bool operator!=(const T* text) const { return !(*this == text); }
  bool operator<(const BasicString& o) const { return Compare(*this, o) < 0; }
  bool operator>(const BasicString& o) const { return Compare(*this, o) > 0; }
  bool operator<=(const BasicString& o) const { return Compare(*this, o) <= 0; }
  bool operator>=(const BasicString& o) const { return Compare(*this, o) >= 0; }
  bool CaseInsensitiveEquals(const BasicString& other) const;
  bool CaseInsensitiveEquals(const T* text) const;

  // Search over zero-terminated arrays: pointer to the match or null.
  static const T* FindString(const T* text, const T* find);
  static const T* FindFirstChar(const T* text, T ch);
  static const T* FindLastChar(const T* text, T ch);
  // Indices from 0; -1 when nothing is found.
  int Find(const BasicString& str) const { return Find(0, str); }
  int Find(T ch) const { return Find(0, ch); }
  int FindFinal(T ch) const;
  int Find(int start, const BasicString& str) const;
  int Find(int start, T ch) const;
  int FindWhitespace(int start) const;
  int FindNonWhitespace(int start) const;

  // Building new text.
  BasicString operator+(const BasicString& other) const;
  BasicString operator+(const T* text) const;
  BasicString operator+(T unit) const;
  BasicString& operator+=(const BasicString& other);
  BasicString& operator+=(T unit);
  BasicString Substr(int start, int count) const;
  BasicString Substr(int start) const;
  BasicString Replace(T ch1, T ch2) const;
  BasicString Replace(const BasicString& find, const BasicString& with) const;
  BasicString RemoveCarriageReturns() const;
  BasicString StripWhiteSpace() const;
  BasicString Trim() const;
  BasicString ToUpper() const;
  BasicString ToLower() const;

  // Numbers.
  static BasicString From(int value);
  static BasicString From(unsigned value);
  static BasicString From(double value, int decimals, bool strip);
  static BasicString From(float value, int decimals, bool strip);
  static BasicString From(bool value);
  static BasicString From(T unit);
  int To() const;
  float ToFloat() const;
  int HexToDec() const;
  int BinToDec() const;
  bool Numeric() const;

  // Character classes of one unit (the application encoding's rules).
  static bool Numeric(T ch);
  static bool ElementIsSpace(T ch);
  static bool IsSpace(T ch) { return ElementIsSpace(ch); }
  static bool Alpha(T ch);
  static bool AlphaNumeric(T ch) { return Numeric(ch) || Alpha(ch); }
  static T ElementToUpper(T ch);
  static T ElementToLower(T ch);

  // Conversion between 16-bit and 8-bit text in a code page (index above).
  void CopyFromBuffer(const char* bytes, int count, int codePage);
  void FromMultibyte(const unsigned char* pstr) { FromMultibyteWith(pstr, kCodePageApplication); }
  void FromMultibyteWith(const unsigned char* pstr, int codePage);
  void CopyToBuffer(char* dst, int& inoutLen, int codePage) const;
  int ToMultibyte(unsigned char* out) const { return ToMultibyteWith(out, kCodePageApplication); }
  int ToMultibyteWith(unsigned char* out, int codePage) const;
  unsigned char* GetPString(unsigned char* out, int size) const;
  char* GetCString(char* out, int size) const;
  uint32_t GetAsOSType(char pad) const;
  void SetFromOSType(uint32_t code, char pad);

  static void Test() {}

 protected:
  explicit BasicString(Body* body) : m_body(body) {}
  void Rebind(Body* body);  // takes over one reference of body
  static Body* BlankBody();

  Body* m_body;
};

extern template struct P_BasicString<char>;
extern template struct P_BasicString<char16_t>;
extern template class BasicString<char>;
extern template class BasicString<char16_t>;

class StringList;

// 16-bit text.
class String : public BasicString<char16_t> {
 public:
  using BasicString<char16_t>::BasicString;
  String() = default;
  String(const BasicString<char16_t>& other) : BasicString<char16_t>(other) {}
  String(const char* text, int codePage);     // decodes (index 0 to 3)
  explicit String(const ResId& id);           // the numbered string resource
  String(const ResId& id, const String& s1);  // %1 replaced
  String(const ResId& id, const String& s1, const String& s2);
  String(const ResId& id, const StringList& args);  // %1, %2, ... replaced

  bool operator!=(const ResId& id) const;
  using BasicString<char16_t>::operator!=;

  // New zero-terminated array in the application's encoding (caller
  // frees with delete[]); null for an empty string.
  char* ConvertToLocal(int* outLen) const;
  void ConvertFromLocal(const char* text);

  static void TestLocaleIndependentCharCategorizationFunctions();
};

// 8-bit text.
class AnsiString : public BasicString<char> {
 public:
  using BasicString<char>::BasicString;
  AnsiString() = default;
  AnsiString(const BasicString<char>& other) : BasicString<char>(other) {}
  AnsiString(const char16_t* text, int codePage);  // encodes, symbols respected

  static void TestLocaleIndependentCharCategorizationFunctions();
};

// The growable list behind StringList.
template <typename E>
class TVAList {
 public:
  explicit TVAList(int growthStep = 0) : m_step(growthStep) {}
  TVAList(const TVAList& other);
  TVAList& operator=(const TVAList& other);
  ~TVAList() { delete[] m_items; }

  int Entries() const { return m_count; }
  int Capacity() const { return m_capacity; }
  E& operator[](int i);
  const E& operator[](int i) const;
  void Grow();
  // Appends one entry (the list offers no other way to add entries).
  void Append(const E& e);

 private:
  uint32_t m_unused = 0;
  E* m_items = nullptr;
  int m_capacity = 0;
  int m_count = 0;
  int m_step = 0;  // 0: doubling
};

class StringList : public TVAList<String> {
 public:
  using TVAList<String>::TVAList;
};

// A failure value: a message and a code. Exception::Throw records where it
// was raised and passes the message on; nothing is thrown (runtime/errors.h).
class Exception {
 public:
  Exception() = default;
  Exception(const String& message, uint32_t code) : m_Message(message), m_Code(code) {}
  const String& Message() const { return m_Message; }
  uint32_t Code() const { return m_Code; }

  using AssertionHandler = void (*)(const char* expression, const char* file, unsigned line);
  static void SetAssertionHandler(AssertionHandler handler);
  static void File(const char* file);
  static void Line(int line);
  static void Throw(const Exception& e, const char* file, int line);

  static String m_File;
  static int m_Line;
  static AssertionHandler g_AssertionHandler;

 private:
  String m_Message;
  uint32_t m_Code = 0;
};

// Stats a 16-bit path (converted to the file system's UTF-8).
struct stat;
int Uni_stat(const char16_t* path, struct stat* info);

// ---- TVAList implementation (a template, so it lives here) ----

template <typename E>
TVAList<E>::TVAList(const TVAList& other) : m_step(other.m_step) {
  *this = other;
}

template <typename E>
TVAList<E>& TVAList<E>::operator=(const TVAList& other) {
  if (this == &other) return *this;
  E* items = other.m_capacity > 0 ? new E[other.m_capacity] : nullptr;
  for (int i = 0; i < other.m_count; i++) items[i] = other.m_items[i];
  delete[] m_items;
  m_items = items;
  m_capacity = other.m_capacity;
  m_count = other.m_count;
  m_step = other.m_step;
  return *this;
}

template <typename E>
void TVAList<E>::Grow() {
  int capacity = m_step > 0 ? m_capacity + m_step : (m_capacity == 0 ? 1 : m_capacity * 2);
  E* items = new E[capacity];
  for (int i = 0; i < m_count; i++) items[i] = m_items[i];
  delete[] m_items;
  m_items = items;
  m_capacity = capacity;
}

template <typename E>
E& TVAList<E>::operator[](int i) {
  if (i >= 0 && i < m_count) return m_items[i];
  // Invalid index: the last entry, or the first slot of an empty list.
  if (m_count > 0) return m_items[m_count - 1];
  if (m_capacity == 0) Grow();
  return m_items[0];
}

template <typename E>
const E& TVAList<E>::operator[](int i) const {
  return const_cast<TVAList*>(this)->operator[](i);
}

template <typename E>
void TVAList<E>::Append(const E& e) {
  if (m_count >= m_capacity) Grow();
  m_items[m_count++] = e;
}
