/*
 * Lets the user tick which memory spaces the clear command affects and turns the ticks into one
 * mask byte. Each show restores the stored window place, reloads the texts and resets the mask to
 * 0, so Mask reads 0 unless OK was pressed during that showing. done stores the place again
 * whether the dialog was accepted or cancelled.
 */
#include "editor/operations/pdel.h"

#include "editor/window/dialog_setup.h"
#include "editor/window/lang_tables.h"
#include "editor/window/text_convert.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace {

// Polish default texts, paired with the six-character keys read from the VXprog_del section of the
// editor's language file.
constexpr auto kDelTexts = std::to_array<vx::LangDefault>({
    {"CAPTIN", "Kasowanie przestrzeni"},
    {"OK____", "OK"},
    {"CANCEL", "Anuluj"},
    {"BIT__0", "Wyjścia binarne"},
    {"BIT__2", "Rejestry wewnętrzne"},
    {"BIT__5", "Flagi \"S\""},
    {"BIT__6", "Flagi \"M\""},
});

} // namespace

TFrmPdel::TFrmPdel(QWidget* owner) : QDialog(owner) {
    setObjectName("FrmPdel");
    auto* layout = new QVBoxLayout(this);
    const auto box = [&](QCheckBox*& field, const char* name) {
        field = new QCheckBox(this);
        field->setObjectName(name);
        layout->addWidget(field);
    };
    // The order on the form: internal registers, binary outputs, S flags, M flags.
    box(Bit2, "Bit2");
    box(Bit0, "Bit0");
    box(Bit5, "Bit5");
    box(Bit6, "Bit6");
    auto* buttons = new QHBoxLayout;
    OkButton = new QPushButton(this);
    OkButton->setObjectName("OkButton");
    OkButton->setDefault(true);
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName("CancelButton");
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, &TFrmPdel::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmPdel::~TFrmPdel() = default;

void TFrmPdel::showEvent(QShowEvent* event) {
    vx::MoveToStoredPlace(*this, "Del_X", "Del_Y");
    SetLanguage();
    // Reset on every show, not only in the constructor, so a cancelled later showing does not
    // report the mask from an earlier OK.
    mask_ = 0;
    QDialog::showEvent(event);
}

void TFrmPdel::SetLanguage() {
    vx::LangSection texts("VXprog_del", kDelTexts);
    TLangFont font;
    texts.Load(vx::kEditorLanguageFile, &font);
    vx::ApplyLangFont(*this, font);
    setWindowTitle(vx::ToQString(texts.Text("CAPTIN")));
    OkButton->setText(vx::ToQString(texts.Text("OK____")));
    CancelButton->setText(vx::ToQString(texts.Text("CANCEL")));
    Bit0->setText(vx::ToQString(texts.Text("BIT__0")));
    Bit2->setText(vx::ToQString(texts.Text("BIT__2")));
    Bit5->setText(vx::ToQString(texts.Text("BIT__5")));
    Bit6->setText(vx::ToQString(texts.Text("BIT__6")));
}

void TFrmPdel::OkButtonClick() {
    // Each box sets the bit its name gives, so ticking binary outputs and M flags gives 0x01 |
    // 0x40 = 0x41.
    mask_ = static_cast<uint8_t>((Bit0->isChecked() ? 0x01 : 0) | (Bit2->isChecked() ? 0x04 : 0) |
                                 (Bit5->isChecked() ? 0x20 : 0) | (Bit6->isChecked() ? 0x40 : 0));
    accept();
}

void TFrmPdel::done(int result) {
    vx::StorePlace(*this, "Del_X", "Del_Y");
    QDialog::done(result);
}
