#pragma once

#include <optional>
#include <string>

#include "edit/editor_context.h"
#include "edit/frame_host.h"

// The Mesh menu: each command runs a model operation as one undo step (none when it changes
// nothing), carries the element states along and names what it did in the status bar. Commands
// that take a selection act on the selected points and triangles; Weld by Distance, Flip
// Normals, Make Normals Consistent and Delete Loose Points take the whole model when nothing of
// their kind is selected, and Mirror then mirrors the model about the origin.
// False for an id that is not a Mesh command.
bool OnMeshCommand(EditorContext& ctx, int id);

// Asks for one distance; `value` holds it after OK, nothing when the text is not a finite
// number.
class CEditor_DistanceDialog : public DialogLogic {
  public:
    CEditor_DistanceDialog(const res::DialogTemplate& dialogTemplate, std::string initial)
        : dialogTemplate(dialogTemplate), initial(std::move(initial)) {}
    const res::DialogTemplate& Template() const override { return dialogTemplate; }
    void OnInitDialog() override;
    void OnOK() override;
    std::optional<float> value;

  private:
    const res::DialogTemplate& dialogTemplate;
    std::string initial;
};
