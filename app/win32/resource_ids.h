// Identifiers of the program's resources, shared by the resource script and the code.
#pragma once

#define IDI_COMPACTADOR 1
#define IDI_FOLDER 2

// The folder chooser's dialog and its controls.
#define IDD_FOLDER_CHOOSER 200
#define ID_FOLDER_BOX 201
#define ID_FOLDER_TREE 202
