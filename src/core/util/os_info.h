// Figures of the running Windows system: one operation per property of the
// WMI class Win32_OperatingSystem (namespace root\CIMV2), plus five that
// ask the system directly.
//
// Every WMI operation makes its own connection on the calling thread, asks
// for its one property and disconnects, so each costs a full WMI round:
// ask only for the figures you need. Without WMI, or for a property the
// system lacks, numbers are 0, truth values and tests false, texts "0";
// a property reported as null gives "". Texts are code page 936.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/text.h"

namespace util {

class OsInfo {
public:
    OsInfo() = default;
    // Another namespace than root\CIMV2 (tests: one that does not exist).
    explicit OsInfo(std::string wmi_namespace) : namespace_(std::move(wmi_namespace)) {}

    int64_t build_number() const;
    std::string boot_device() const;
    std::string build_type() const;
    std::string caption() const;
    std::string code_set() const;
    std::string country_code() const;
    std::string csd_version() const;
    std::string cs_name() const;
    int64_t current_time_zone() const;
    bool data_execution_prevention_available() const;
    bool data_execution_prevention_32bit_applications() const;
    bool data_execution_prevention_drivers() const;
    int64_t data_execution_prevention_support_policy() const;
    bool debug() const;
    std::string description() const;
    bool distributed() const;
    int64_t encryption_level() const;
    int64_t foreground_application_boost() const;
    int64_t free_physical_memory() const;  // KiB
    int64_t free_space_in_paging_files() const;
    std::string caption2() const;  // the same query as caption()
    int64_t free_virtual_memory() const;
    LocalTime install_date() const;
    LocalTime last_boot_up_time() const;
    LocalTime local_date_time() const;
    std::string locale() const;
    std::string manufacturer() const;
    int64_t max_number_of_processes() const;
    int64_t max_process_memory_size() const;
    // Appends each installed language name to `languages`; the number
    // appended, or -1 when WMI gives no list.
    int64_t mui_languages(std::vector<std::string>& languages) const;
    int64_t number_of_licensed_users() const;
    int64_t number_of_processes() const;
    int64_t number_of_users() const;
    int64_t operating_system_sku() const;
    std::string organization() const;
    std::string os_architecture() const;
    int64_t os_language() const;
    int64_t os_product_suite() const;
    int64_t os_type() const;
    bool is_nt_family() const;  // OSType 18
    std::string other_type_description() const;
    bool pae_enabled() const;
    std::string plus_product_id() const;
    int64_t plus_version_number() const;
    bool portable_operating_system() const;
    bool primary() const;
    bool is_server() const;  // ProductType 3
    std::string registered_user() const;
    std::string serial_number() const;
    int64_t service_pack_major_version() const;
    int64_t service_pack_minor_version() const;
    int64_t size_stored_in_paging_files() const;
    std::string status() const;
    int64_t suite_mask() const;
    std::string system_device() const;
    std::string system_directory() const;
    std::string system_drive() const;
    int64_t total_swap_space_size() const;
    int64_t total_virtual_memory_size() const;
    int64_t total_visible_memory_size() const;  // KiB
    std::string version() const;
    std::string windows_directory() const;
    bool is_domain_controller() const;  // ProductType 2
    bool is_workstation() const;        // ProductType 1

    // Asked of the system directly.
    std::string user_name() const;
    std::string time_zone_name() const;  // standard-time name
    std::string currency_symbol() const;
    std::string long_date_format() const;
    std::string time_format() const;

    // A CIM datetime text ("20200306143015.000000+480") as local time;
    // 0100-01-01 00:00:00 when the text is not in that form.
    static LocalTime to_date_time(std::string_view cim);

private:
    struct Value;
    Value query(const char* property) const;
    int64_t number(const char* property) const;
    std::string text(const char* property) const;
    bool truth(const char* property) const;
    LocalTime date_time(const char* property) const;

    std::string namespace_ = "root\\CIMV2";
};

}  // namespace util
