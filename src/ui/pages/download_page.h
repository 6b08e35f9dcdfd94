// The download page: the official version catalogue, one category at a
// time, and the download of a version from a row, with the batch's
// progress shown in the launch bar.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "online/version_catalog.h"

namespace kit {
class Form;
}

namespace ui {

void build_download_page(kit::Form& form);

// Fetches the catalogue on a worker (the window keeps running) and lists
// the releases, or shows the failure panel with its retry button.
void load_version_catalog();
void show_release_category();
void show_snapshot_category();
void show_beta_category();
void show_alpha_category();
// Slides the category focus bar under the label.
void move_category_focus(const char* label);
// Fills the list with `entries` (at most 210..230 rows, drawn at random); 1.
int show_catalog_entries(const std::vector<online::VersionCatalogEntry>& entries);
void scroll_download_list(int32_t offset);
// A row's event: element 5 (its download button) asks and downloads.
void download_selected_version(int32_t row, int32_t element);

// The launch bar's progress panel follows the download manager's display.
void show_download_display();

}  // namespace ui
