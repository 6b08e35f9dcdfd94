// The accounts page: one row per account with its head, name, kind badge
// and second line; a click selects the account to launch with, the row's
// delete area asks before removing it. Row i always shows accounts[i - 1].
// The launch bar's account chip shows the selected account.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/util/threads.h"
#include "online/accounts/account_flow.h"
#include "online/accounts/account_store.h"

namespace kit {
class Control;
class GroupBox;
class IconList;
class ImageGroup;
class PictureBox;
class ScrollBar;
class SuperButton;
class TabControl;
}

namespace ui {

class Shell;

constexpr int32_t kMaxAccountRows = online::kMaxAccountRows;

// The chip (in the launch bar) that shows the account to launch with.
class AccountChip {
public:
    virtual ~AccountChip() = default;
    // The account's name, its kind's badge picture (or, without one, the
    // chip's hint) and its head picture.
    virtual void show_account(const std::string& name, const std::string& badge, bool show_badge,
                              const std::string& head) = 0;
    virtual void set_account_name(const std::string& name) = 0;
};

// <data folder>\account.json.
std::string account_file_path();

class AccountsPage {
public:
    AccountsPage(Shell& shell, AccountChip& chip);
    ~AccountsPage();
    // `add_account` is the add button's click.
    void build(kit::TabControl& pages, std::function<void()> add_account);

    // Reads account.json into the accounts, fills the list and scrolls to
    // the selected row (the first load does this once).
    void load_accounts();
    // True once load_accounts has read the file (or found none): from then on the
    // list is the player's, an empty one included.
    bool list_loaded() const { return loaded_; }
    // True once load_accounts has ended: the list shows the file's
    // accounts (a launch clicked before then waits for it).
    bool accounts_shown() const { return shown_; }
    // Runs each time load_accounts has ended.
    std::function<void()> on_accounts_loaded;
    // Refills the list from `records` (the head files are read on a worker
    // while the window keeps running); 1.
    int fill_account_list(const std::vector<online::AccountRecord>& records);
    // Row events: a click on a row selects it (element 0: from code); a
    // click on element 5 asks to delete that row's account, and a confirmed
    // deletion is written to account.json at once.
    void select_account(int32_t row, int32_t element);
    void confirm_delete_account(int32_t row, int32_t element);
    void scroll_account_list(int32_t offset);
    int32_t account_list_offset() const { return account_list_offset_; }
    // Scrolls the last rows into view (an account was just added).
    void scroll_to_end();
    // The wheel over the page: true when it scrolled the list.
    bool wheel(int32_t delta);
    // The rows as the list shows them now, and a row's name (the launch's
    // validation renames a row whose profile was renamed); `chip_too`
    // renames the chip as well when the row is the selected one.
    std::vector<online::AccountListRow> rows() const;
    void set_row_name(std::size_t row, const std::string& name, bool chip_too);
    void apply_accent_colour(uint32_t colour);

private:
    void update_account_list(int32_t removed_row);
    void layout_account_list();
    // The list's top for `offset`, kept within the list's ends (a list
    // shorter than its box stands 14 px above the box's middle); the offset
    // and the scroll bar follow.
    int account_list_top(int32_t offset);
    // The list at `offset` at once, with no glide.
    void place_account_list(int32_t offset);
    // At once: the list opens with the selected row in view.
    void scroll_to_selected_account();
    // The account at `index` of the records, past the rows the list shows,
    // as the selected one: its flag alone set, no row lit, the chip showing
    // it. False (nothing changed) when there is no such account, or while
    // an account is validated for a launch.
    bool keep_unshown_selection(std::size_t index);
    void show_chip(const std::string& name, int32_t badge_type, bool show_badge, const std::string& head);

    Shell& shell_;
    AccountChip& chip_;
    // Pictures of the list: 0 the default head, 1..5 the badges (5: none),
    // then the heads of the rows shown.
    std::unique_ptr<kit::ImageGroup> images_;
    // The head files of the rows are read on a worker; one fill at a time.
    util::WorkerJob account_fill_job_{util::WorkerJob::REFUSE_WHILE_RUNNING};
    // Counts the fills: a fill made inside another one's wait holds the
    // list, and the older one, once its wait ends, leaves the list to it.
    unsigned fill_generation_ = 0;
    int32_t account_list_offset_ = 0;
    bool loaded_ = false;
    bool shown_ = false;
    kit::GroupBox* page_ = nullptr;
    kit::Control* title_ = nullptr;
    kit::SuperButton* add_ = nullptr;
    kit::GroupBox* group_ = nullptr;
    kit::IconList* list_ = nullptr;
    kit::ScrollBar* bar_ = nullptr;
    kit::GroupBox* no_accounts_ = nullptr;
    kit::PictureBox* spinner_ = nullptr;
};

}  // namespace ui
