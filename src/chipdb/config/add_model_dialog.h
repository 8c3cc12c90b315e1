// "添加新型号" (dialog 145): adds models to the chip list from files (.cps
// databases, .prm and .pr5 parameter files) or from a typed record with a
// template to fill in. Records go to the end of the list; a model name
// already present is refused. The caller sorts and saves afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chipdb/chip_list.h"
#include "chipdb/family_table.h"
#include "chipdb/model_files.h"
#include "ui/dialog.h"

namespace bx::chipdb {

enum AddModelId : int {
    kAddModelDialog = 145,
    kFromFileRadio = 1031,
    kChooseFilesButton = 1033,
    kManualRadio = 1032,
    kSeriesCombo = 1048,
    kAddRecordButton = 1034,
    kSubseriesCombo = 1049,
    kRecordEdit = 1036,
};

extern const char* const kModelFileFilter;

ui::DialogTemplate addModelTemplate();

struct AddModelDialog {
    ui::Dialog* window = nullptr;  // during the modal run
    ChipList* list = nullptr;
    const FamilyTable* table = nullptr;
    bool added = false;                   // a model was added: the caller sorts and saves
    std::vector<uint16_t> seriesFamily;   // family id of each series item
    std::vector<uint16_t> subseriesType;  // type id of each subseries item after "无"
};

// Runs the dialog modally over `owner`; true when models were added.
bool runAddModelDialog(ui::Backend& backend, ui::Dialog* owner, ChipList& list,
                       const FamilyTable& table);

// The pieces, for the dialog and for tests.
void initAddModelDialog(AddModelDialog& d);
bool addModelEvent(AddModelDialog& d, const ui::Event& e);

// The record template for a series (its combo text and family id) and a
// subseries (its combo text and type id; an empty text for "无"); empty for
// families that get no template.
std::string modelTemplateText(const std::string& series, uint16_t family,
                              const std::string& subseries, uint16_t typeId);

}  // namespace bx::chipdb
