#pragma once
// The sources of the gallery, numbered as in the stored lists and the folder tree's roots.

enum GalleryKind : int {
    NoKind = 0,
    GalleryFolders = 1,
    Favorites = 2,
    Templates = 3,
    PhotoSearch = 4,
    DocumentCamera = 5,
    EncyclopediaLink = 6,
    EncyclopediaContent = 7,
    WebResourcesLink = 8,
};
