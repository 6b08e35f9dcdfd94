/*
 * Reads properties of the running operating system, most of them from WMI's Win32_OperatingSystem
 * class and a few from plain Win32 calls (user name, time zone, locale). Each WMI accessor calls
 * query(), which sets up COM, connects to the namespace in namespace_, selects the one property
 * and keeps its value in a Value. number, text, truth and date_time then convert that VARIANT by
 * its type. Date text in CIM form goes first through the system's scripting helper, then through a
 * hand parser. Nothing is kept between calls, so each accessor call connects and queries anew.
 */
#include "core/util/os_info.h"

#include <windows.h>
#include <oleauto.h>
#include <wbemidl.h>

#include <cstdlib>

#include "platform/com.h"
#include "platform/com_helpers.h"
#include "platform/text.h"

namespace util {

namespace {

// WbemLocator and IWbemLocator.
constexpr wchar_t kLocatorClass[] = L"{4590f811-1d3a-11d0-891f-00aa004b2e24}";
constexpr wchar_t kLocatorInterface[] = L"{dc12a687-737f-11cf-884d-00aa004b2e24}";
// The date to_date_time gives when neither the helper nor the hand parser converts the text.
constexpr LocalTime kEarliestDate = {100, 1, 1, 0, 0, 0};

using platform::Bstr;
using platform::ComPtr;
using platform::Variant;

// A null BSTR gives empty text; the length comes from SysStringLen, so the whole string is
// converted, not just the part before a NUL.
std::string bstr_text(BSTR b) { return b ? platform::from_wide(std::wstring_view(b, SysStringLen(b))) : std::string(); }

// Decimal text, as WMI gives its 64-bit properties; a fraction is cut off.
int64_t parse_number(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 10); }

// Returns 0 for an empty or null value and for any value that cannot be converted, so callers
// cannot tell a real 0 from a failure.
int64_t variant_number(const VARIANT& v) {
    switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return 0;
        case VT_BSTR:
            // strtoll reads the leading digits, so "123.9" gives 123 and text that does not begin
            // with a number gives 0.
            return parse_number(trim_text(bstr_text(v.bstrVal)));
        case VT_BOOL:
            // VARIANT_TRUE is -1, so a true value gives -1; variant_truth only tests the result
            // against zero.
            return v.boolVal;
        case VT_R4:
        case VT_R8:
        case VT_DATE:
        case VT_CY:
        case VT_DECIMAL: {
            Variant r;
            // Floating, date, currency and decimal values go through a double first; the cast then
            // gives 2 for 2.7 and -2 for -2.7.
            if (FAILED(VariantChangeType(r.put(), const_cast<VARIANT*>(&v), 0, VT_R8))) return 0;
            return static_cast<int64_t>(V_R8(r.get()));  // toward zero
        }
        default: {
            Variant r;
            // Every other type, arrays included, is asked to become a 64-bit integer; a refusal
            // gives 0.
            if (FAILED(VariantChangeType(r.put(), const_cast<VARIANT*>(&v), 0, VT_I8))) return 0;
            return V_I8(r.get());
        }
    }
}

// Strings are only trimmed; any other type becomes text through the system's conversion, and a
// type that cannot be converted gives empty text.
std::string variant_text(const VARIANT& v) {
    if (v.vt == VT_BSTR) return trim_text(bstr_text(v.bstrVal));
    Variant r;
    // The invariant locale keeps the output the same whatever the user's settings, for example
    // "1.5" rather than "1,5".
    if (FAILED(VariantChangeTypeEx(r.put(), const_cast<VARIANT*>(&v), LOCALE_INVARIANT, 0, VT_BSTR))) return {};
    return trim_text(bstr_text(V_BSTR(r.get())));
}

bool variant_truth(const VARIANT& v) {
    if (v.vt == VT_BOOL) return v.boolVal != VARIANT_FALSE;
    if (v.vt == VT_BSTR) {
        Variant r;
        // Text is first offered to the system's own boolean conversion, which takes words as well
        // as numbers.
        if (SUCCEEDED(VariantChangeTypeEx(r.put(), const_cast<VARIANT*>(&v), LOCALE_INVARIANT, 0, VT_BOOL))) {
            return V_BOOL(r.get()) != VARIANT_FALSE;
        }
    }
    // Reached for text the boolean conversion refused: it is then read as a leading number, so
    // "abc" is false and "2" is true.
    return variant_number(v) != 0;
}

// Empty text is not all digits, so an empty field fails the CIM checks.
bool all_digits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return !s.empty();
}

// The CIM form read by hand: yyyymmddHHMMSS.mmmmmm, then the offset from
// UTC in minutes with its sign. Local time through the system's own zone.
// Wine writes the offset with two digits ("+00"), so one to three are taken.
bool parse_cim(std::string_view s, LocalTime& out) {
    // 14 date digits, a dot, 6 microsecond digits and a sign take 22 characters, and the 1 to 3
    // offset digits make 23 to 25 in all.
    if (s.size() < 23 || s.size() > 25 || s[14] != '.' || (s[21] != '+' && s[21] != '-')) return false;
    // The microseconds are checked to be digits but are not kept in the result.
    if (!all_digits(s.substr(0, 14)) || !all_digits(s.substr(15, 6)) || !all_digits(s.substr(22))) return false;
    // Every field has already been checked to be digits, so atoi sees no sign and no stray
    // characters.
    auto num = [&](size_t at, size_t n) { return std::atoi(std::string(s.substr(at, n)).c_str()); };
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(num(0, 4));
    st.wMonth = static_cast<WORD>(num(4, 2));
    st.wDay = static_cast<WORD>(num(6, 2));
    st.wHour = static_cast<WORD>(num(8, 2));
    st.wMinute = static_cast<WORD>(num(10, 2));
    st.wSecond = static_cast<WORD>(num(12, 2));
    int offset = num(22, s.size() - 22) * (s[21] == '-' ? -1 : 1);
    FILETIME ft;
    // The system refuses fields out of range, such as month 13, and the whole parse then fails.
    if (!SystemTimeToFileTime(&st, &ft)) return false;
    ULARGE_INTEGER u{};
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // The offset is in minutes, and a file time counts 100-nanosecond units: +480 subtracts 480 *
    // 60 * 10000000, eight hours, to reach UTC, and a negative offset adds.
    u.QuadPart -= static_cast<ULONGLONG>(static_cast<LONGLONG>(offset) * 60 * 10000000);
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    SYSTEMTIME utc{}, local{};
    // A null zone argument means the zone currently in effect.
    if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return false;
    out = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
    return true;
}

// Through the system's scripting helper, as the WMI documentation does it.
// False when the helper is missing (Wine has none) or refuses the text.
bool convert_with_helper(std::string_view s, LocalTime& out) {
    // COM is set up for this call alone, so the helper can be used from a thread that has not set
    // it up itself.
    platform::ComScope com;
    if (!com.ok()) return false;
    ComPtr<IDispatch> helper;
    if (FAILED(platform::create_dispatch(u"WbemScripting.SWbemDateTime", CLSCTX_INPROC_SERVER, helper))) return false;
    platform::LateBound date_time(helper.get());
    Variant text = Variant::text(platform::to_wide(s));
    Variant date;
    SYSTEMTIME st{};
    // The text is set as the helper's Value and read back through GetVarDate; any failure, or a
    // result that is not a date, lets the hand parser try instead.
    if (FAILED(date_time.put(u"Value", {&text})) || FAILED(date_time.call(u"GetVarDate", {}, date.put())) ||
        date.type() != VT_DATE || !VariantTimeToSystemTime(V_DATE(date.get()), &st)) {
        return false;
    }
    out = {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
    return true;
}

// Languages the system's user interface has installed, where WMI lists none.
BOOL CALLBACK add_language(LPWSTR name, LONG_PTR param) {
    // param carries the caller's vector; returning TRUE asks the system for the next language.
    reinterpret_cast<std::vector<std::string>*>(param)->push_back(platform::from_wide(name));
    return TRUE;
}

}  // namespace

// A query's result: the integer 0 until WMI gives a value.
struct OsInfo::Value {
    // Starting at integer 0 makes a failed query read as 0, as false, or as the text "0".
    Variant value = Variant::int32(0);
    const VARIANT& v() const { return *value.get(); }
};

// Any failed step returns the Value as it stands, holding 0 unless an object had already given its
// property.
OsInfo::Value OsInfo::query(const char* property) const {
    Value result;
    platform::ComScope com;
    if (!com.ok()) return result;
    // Fails without effect once the process has its security set.
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                         EOAC_NONE, nullptr);
    CLSID clsid;
    IID iid;
    // The class and interface ids are parsed from text at each call.
    if (FAILED(CLSIDFromString(kLocatorClass, &clsid)) || FAILED(IIDFromString(kLocatorInterface, &iid))) return result;
    ComPtr<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, locator.put_void()))) return result;
    ComPtr<IWbemServices> services;
    // Local connection with the caller's own credentials: every user, password and authority
    // argument is null.
    HRESULT hr = locator->ConnectServer(Bstr(platform::to_wide(namespace_)).get(), nullptr, nullptr, nullptr, 0, nullptr,
                                        nullptr, services.put());
    if (FAILED(hr) || !services) return result;
    hr = CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    // An in-process provider (Wine's) is no proxy and has no blanket to set.
    if (FAILED(hr) && hr != E_NOINTERFACE) return result;
    std::wstring name = platform::to_wide(property);
    ComPtr<IEnumWbemClassObject> objects;
    // The property name is placed in the query text as given, so only property names of this class
    // belong here.
    hr = services->ExecQuery(Bstr(std::wstring_view(L"WQL")).get(),
                             Bstr(L"Select " + name + L" From Win32_OperatingSystem").get(),
                             WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, objects.put());
    if (SUCCEEDED(hr) && objects) {
        for (;;) {
            ComPtr<IWbemClassObject> object;
            ULONG returned = 0;
            // Waits at most 2000 ms for one object; a timeout, an error and the end of the results
            // all give no object and end the loop.
            objects->Next(2000, 1, object.put(), &returned);
            if (returned == 0 || !object) break;
            Variant value;
            // With several objects the last one that gives the property wins; an object whose Get
            // fails leaves the earlier value.
            if (SUCCEEDED(object->Get(name.c_str(), 0, value.put(), nullptr, nullptr))) result.value = std::move(value);
        }
    }
    return result;
}

// Each of these runs a whole query, so reading several properties means as many connections.
int64_t OsInfo::number(const char* property) const { return variant_number(query(property).v()); }
std::string OsInfo::text(const char* property) const { return variant_text(query(property).v()); }
bool OsInfo::truth(const char* property) const { return variant_truth(query(property).v()); }
LocalTime OsInfo::date_time(const char* property) const { return to_date_time(text(property)); }

// Input is trimmed first; out is set in advance so a partial conversion can never leak through.
LocalTime OsInfo::to_date_time(std::string_view cim) {
    std::string s = trim_text(cim);
    LocalTime out = kEarliestDate;
    // The helper is tried before the hand parser; the hand parser also handles the two-digit
    // offset.
    if (convert_with_helper(s, out) || parse_cim(s, out)) return out;
    return kEarliestDate;
}

int64_t OsInfo::build_number() const { return number("BuildNumber"); }
std::string OsInfo::boot_device() const { return text("BootDevice"); }
std::string OsInfo::build_type() const { return text("BuildType"); }
std::string OsInfo::caption() const { return text("Caption"); }
std::string OsInfo::code_set() const { return text("CodeSet"); }
std::string OsInfo::country_code() const { return text("CountryCode"); }
std::string OsInfo::csd_version() const { return text("CSDVersion"); }
std::string OsInfo::cs_name() const { return text("CSName"); }
int64_t OsInfo::current_time_zone() const { return number("CurrentTimeZone"); }
bool OsInfo::data_execution_prevention_available() const { return truth("DataExecutionPrevention_Available"); }
bool OsInfo::data_execution_prevention_32bit_applications() const {
    return truth("DataExecutionPrevention_32BitApplications");
}
bool OsInfo::data_execution_prevention_drivers() const { return truth("DataExecutionPrevention_Drivers"); }
int64_t OsInfo::data_execution_prevention_support_policy() const {
    return number("DataExecutionPrevention_SupportPolicy");
}
bool OsInfo::debug() const { return truth("Debug"); }
std::string OsInfo::description() const { return text("Description"); }
bool OsInfo::distributed() const { return truth("Distributed"); }
int64_t OsInfo::encryption_level() const { return number("EncryptionLevel"); }
int64_t OsInfo::foreground_application_boost() const { return number("ForegroundApplicationBoost"); }
int64_t OsInfo::free_physical_memory() const { return number("FreePhysicalMemory"); }
int64_t OsInfo::free_space_in_paging_files() const { return number("FreeSpaceInPagingFiles"); }
std::string OsInfo::caption2() const { return text("Caption"); }
int64_t OsInfo::free_virtual_memory() const { return number("FreeVirtualMemory"); }
LocalTime OsInfo::install_date() const { return date_time("InstallDate"); }
LocalTime OsInfo::last_boot_up_time() const { return date_time("LastBootUpTime"); }
LocalTime OsInfo::local_date_time() const { return date_time("LocalDateTime"); }
std::string OsInfo::locale() const { return text("Locale"); }
std::string OsInfo::manufacturer() const { return text("Manufacturer"); }
int64_t OsInfo::max_number_of_processes() const { return number("MaxNumberOfProcesses"); }
int64_t OsInfo::max_process_memory_size() const { return number("MaxProcessMemorySize"); }

// Appends to the caller's vector rather than replacing it, and returns how many names were added,
// or -1 when none could be found.
int64_t OsInfo::mui_languages(std::vector<std::string>& languages) const {
    Value value = query("MUILanguages");
    const VARIANT& v = value.v();
    // Only a string array counts as WMI's answer; an empty array returns 0 without asking the
    // system.
    if (v.vt == (VT_ARRAY | VT_BSTR) && v.parray) {
        LONG low = 0, high = -1;
        SafeArrayGetLBound(v.parray, 1, &low);
        SafeArrayGetUBound(v.parray, 1, &high);
        int64_t added = 0;
        // If reading the bounds fails, low 0 and high -1 leave the loop empty.
        for (LONG i = low; i <= high; ++i) {
            BSTR item = nullptr;
            // Elements that cannot be read are skipped and not counted; each element read is a
            // copy, freed after use.
            if (SUCCEEDED(SafeArrayGetElement(v.parray, &i, &item))) {
                languages.push_back(trim_text(bstr_text(item)));
                SysFreeString(item);
                ++added;
            }
        }
        return added;
    }
    // Systems whose WMI lacks the property (Wine) still know their languages.
    size_t before = languages.size();
    if (!EnumUILanguagesW(add_language, MUI_LANGUAGE_NAME, reinterpret_cast<LONG_PTR>(&languages))) {
        // Removes anything the callback added before the enumeration failed, so the vector is as
        // it was.
        languages.resize(before);
        return -1;
    }
    return static_cast<int64_t>(languages.size() - before);
}

int64_t OsInfo::number_of_licensed_users() const { return number("NumberOfLicensedUsers"); }
int64_t OsInfo::number_of_processes() const { return number("NumberOfProcesses"); }
int64_t OsInfo::number_of_users() const { return number("NumberOfUsers"); }
int64_t OsInfo::operating_system_sku() const { return number("OperatingSystemSKU"); }
std::string OsInfo::organization() const { return text("Organization"); }
std::string OsInfo::os_architecture() const { return text("OSArchitecture"); }
int64_t OsInfo::os_language() const { return number("OSLanguage"); }
int64_t OsInfo::os_product_suite() const { return number("OSProductSuite"); }
int64_t OsInfo::os_type() const { return number("OSType"); }
// A failed query gives 0, so this and the Producttype checks below are false when WMI cannot be
// reached.
bool OsInfo::is_nt_family() const { return number("OSType") == 18; }
std::string OsInfo::other_type_description() const { return text("OtherTypeDescription"); }
bool OsInfo::pae_enabled() const { return truth("PAEEnabled"); }
std::string OsInfo::plus_product_id() const { return text("PlusProductID"); }
int64_t OsInfo::plus_version_number() const { return number("PlusVersionNumber"); }
bool OsInfo::portable_operating_system() const { return truth("PortableOperatingSystem"); }
bool OsInfo::primary() const { return truth("Primary"); }
bool OsInfo::is_server() const { return number("Producttype") == 3; }
std::string OsInfo::registered_user() const { return text("RegisteredUser"); }
std::string OsInfo::serial_number() const { return text("SerialNumber"); }
int64_t OsInfo::service_pack_major_version() const { return number("ServicePackMajorVersion"); }
int64_t OsInfo::service_pack_minor_version() const { return number("ServicePackMinorVersion"); }
int64_t OsInfo::size_stored_in_paging_files() const { return number("SizeStoredInPagingFiles"); }
std::string OsInfo::status() const { return text("Status"); }
int64_t OsInfo::suite_mask() const { return number("SuiteMask"); }
std::string OsInfo::system_device() const { return text("SystemDevice"); }
std::string OsInfo::system_directory() const { return text("SystemDirectory"); }
std::string OsInfo::system_drive() const { return text("SystemDrive"); }
int64_t OsInfo::total_swap_space_size() const { return number("TotalSwapSpaceSize"); }
int64_t OsInfo::total_virtual_memory_size() const { return number("TotalVirtualMemorySize"); }
int64_t OsInfo::total_visible_memory_size() const { return number("TotalVisibleMemorySize"); }
std::string OsInfo::version() const { return text("Version"); }
std::string OsInfo::windows_directory() const { return text("WindowsDirectory"); }
bool OsInfo::is_domain_controller() const { return number("Producttype") == 2; }
bool OsInfo::is_workstation() const { return number("Producttype") == 1; }

std::string OsInfo::user_name() const {
    // 256 characters plus the terminating NUL, the longest user name the system allows.
    wchar_t buffer[257] = {};
    DWORD size = 257;
    if (!GetUserNameW(buffer, &size)) return {};
    return platform::from_wide(buffer);
}

std::string OsInfo::time_zone_name() const {
    TIME_ZONE_INFORMATION tz{};
    // Only the standard-time name is used, whatever zone rule is in effect now.
    GetTimeZoneInformation(&tz);
    // Makes sure the 32-character name ends inside its array before it is converted.
    tz.StandardName[31] = L'\0';
    return platform::from_wide(tz.StandardName);
}

namespace {
std::string locale_text(LCTYPE type) {
    wchar_t buffer[256] = {};
    // A failed call or a value longer than 255 characters gives empty text.
    if (!GetLocaleInfoW(0, type, buffer, 256)) return {};
    return platform::from_wide(buffer);
}
}  // namespace

std::string OsInfo::currency_symbol() const { return locale_text(LOCALE_SCURRENCY); }
std::string OsInfo::long_date_format() const { return locale_text(LOCALE_SLONGDATE); }
std::string OsInfo::time_format() const { return locale_text(LOCALE_STIMEFORMAT); }

}  // namespace util
