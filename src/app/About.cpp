// About: the About box built from its designer form.
#include "About.h"

#include "ui_About.h"

About::About(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::About>())
{
    ui->setupUi(this);
}

About::~About() = default;
