#pragma once
// CLayerAddRenameDlg: asks for a layer's name: "Layer name:" above an edit box, OK and Cancel.
// Its caption says whether a layer is added or renamed. OK with an empty name warns and shows the
// name it opened with again.

#include "platform/base/String.h"

#include <QInputDialog>

class CLayerAddRenameDlg : public QInputDialog {
public:
    // add chooses the caption: "Add Layer", else "Rename Layer".
    CLayerAddRenameDlg(const CString& name, bool add, QWidget* parent = nullptr);

    // The name as read back on OK.
    const CString& Name() const { return m_name; }
    bool IsAdd() const { return m_add; }

    void done(int result) override;

private:
    CString m_name;
    bool m_add;
};
