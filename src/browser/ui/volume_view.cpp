#include "browser/ui/volume_view.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "browser/element_display.h"
#include "catalog/text_codec.h"

namespace orvanex {

namespace {
QString qt(const std::string& stored) {
    return QString::fromStdString(fromStoredText(stored));
}
}  // namespace

CLevelDisplay::CLevelDisplay(bool first, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    if (first) {
        combo_ = new QComboBox(this);
        layout->addWidget(combo_);
    } else {
        header_ = new QLabel(this);
        layout->addWidget(header_);
    }
    count_ = new QLabel(this);
    count_->setFixedHeight(15);
    layout->addWidget(count_);
    rows_ = new QListWidget(this);
    rows_->setUniformItemSizes(true);
    layout->addWidget(rows_, 1);
}

CVolumeView::CVolumeView(Catalog& catalog, const Settings& settings, QWidget* parent)
    : QWidget(parent), catalog_(catalog), model_(catalog, settings) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (size_t i = 0; i < panes_.size(); ++i) {
        CLevelDisplay* pane = new CLevelDisplay(i == 0, this);
        panes_[i] = pane;
        layout->addWidget(pane, 1);
        connect(pane->rows(), &QListWidget::currentRowChanged, this,
                [this, pane](int row) { rowChosen(pane, row); });
    }
    connect(panes_[0]->combo(), QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        if (model_.firstVisible() == 0) {
            // "*** Tous les volumes", "*** Volumes sans catégorie", then the categories.
            const QString path = panes_[0]->combo()->itemData(index).toString();
            model_.setCategoryFilter(path.toStdString());
        } else {
            model_.setFirstVisible(index);
        }
        refresh();
    });
    model_.setCategoryFilter({});
    refresh();
}

void CVolumeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int before = model_.columns();
    model_.setClientWidth(event->size().width());
    if (before != model_.columns()) refresh();
}

void CVolumeView::fillFirstHeader() {
    QComboBox* combo = panes_[0]->combo();
    combo->clear();
    if (model_.firstVisible() == 0) {
        combo->addItem(QStringLiteral("Tous les volumes"), QString());
        combo->addItem(QStringLiteral("Volumes sans catégorie"),
                       QString::fromStdString(catalog_.root().string()));
        for (const auto& category : catalog_.categories()) {
            const int depth =
                int(std::distance(category.lexically_relative(catalog_.root()).begin(),
                                  category.lexically_relative(catalog_.root()).end()));
            combo->addItem(QString(2 * (depth - 1), ' ') +
                               QString::fromStdString(category.filename().string()),
                           QString::fromStdString(category.string()));
        }
        const QString filter = QString::fromStdString(model_.categoryFilter().string());
        combo->setCurrentIndex(std::max(0, combo->findData(filter)));
    } else {
        for (const std::string& entry : model_.pathBack()) combo->addItem(qt(entry));
        combo->setCurrentIndex(model_.firstVisible());
    }
}

void CVolumeView::fillPane(CLevelDisplay* pane, int level) {
    pane->level = level;
    QListWidget* rows = pane->rows();
    rows->clear();
    if (level >= kLevelCount) return;
    const LevelList& list = model_.level(level);
    for (const LevelElement& e : list.elements) {
        const ElementDisplay d = elementDisplay(e.info, level == 0);
        rows->addItem(qt(d.name) + (d.arrow ? QStringLiteral("  ›") : QString()));
    }
    rows->setCurrentRow(list.current - 1);
    pane->count()->setText(QString::fromStdString(model_.countText(level)));
    if (pane->header()) {
        const LevelList& parent = model_.level(level - 1);
        QString name;
        if (parent.current) {
            const ItemInfo& info = parent.elements[size_t(parent.current - 1)].info;
            if (info.kind() == kKindVolume || info.kind() == kKindFolder)
                name = qt(displayCase(info.displayName()));
        }
        pane->header()->setText(name);
    }
}

void CVolumeView::refresh() {
    filling_ = true;
    fillFirstHeader();
    const int columns = model_.columns();
    for (int i = 0; i < int(panes_.size()); ++i) {
        // The first, second and last panes always show; the third and fourth with more columns.
        const bool shown = i < columns;
        panes_[size_t(i)]->setVisible(shown);
        if (shown) fillPane(panes_[size_t(i)], model_.firstVisible() + i);
    }
    filling_ = false;
}

void CVolumeView::rowChosen(CLevelDisplay* pane, int row) {
    if (filling_ || row < 0 || pane->level < 0) return;
    if (model_.level(pane->level).current == row + 1) return;
    model_.select(pane->level, row + 1);
    refresh();
    emit changed();
}

}  // namespace orvanex
