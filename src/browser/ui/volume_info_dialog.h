// Dialog 113 "Informations": the summary of one volume, its counts from one walk over its
// records.
#pragma once

#include <QDialog>

#include "app/application.h"

namespace orvanex {

class CVolumeInfoDialog : public QDialog {
    Q_OBJECT
  public:
    CVolumeInfoDialog(Application& app, int32_t volumeId, QWidget* parent = nullptr);
    // The value shown beside a label ("Volume :", "Taille :", ...).
    QString value(const QString& label) const;
};

}  // namespace orvanex
