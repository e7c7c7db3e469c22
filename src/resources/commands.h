// Command numbers of the menus and tool bars. Windows and tests refer to commands by these
// numbers, as every part of the program always has: never renumber them.
#pragma once

namespace orvanex::cmd {

// Most values lie between 32771 and 32919, grouped by window rather than in numeric order, so
// check the whole file before choosing a new number.
inline constexpr int kAddVolume = 32771;
inline constexpr int kMainLevel = 32778;
inline constexpr int kPreviousLevel = 32779;
inline constexpr int kNextLevel = 32780;
inline constexpr int kLastLevel = 32781;
inline constexpr int kSortName = 32782;
inline constexpr int kSortDate = 32783;
inline constexpr int kSortSize = 32784;
inline constexpr int kSortType = 32785;
inline constexpr int kSortEntry = 32786;
inline constexpr int kSortFree = 32787;
inline constexpr int kSortFiles = 32788;
inline constexpr int kEditComments = 32789;
inline constexpr int kToggleMasked = 32790;
inline constexpr int kEditMarks = 32791;
inline constexpr int kFindFiles = 32792;
// The "&Résultat" menu of every search window.
inline constexpr int kPrintResult = 32793;
inline constexpr int kExportResult = 32794;
inline constexpr int kSaveSearch = 32795;
inline constexpr int kLoadSearch = 32796;
inline constexpr int kCloseResult = 32797;
inline constexpr int kFindAllDuplicates = 32798;
inline constexpr int kFindItemDuplicates = 32799;
inline constexpr int kCatalogEditor = 32800;
inline constexpr int kInfoBar = 32808;
inline constexpr int kVolumeInformation = 32814;
inline constexpr int kRenameVolume = 32815;
inline constexpr int kDeleteVolume = 32816;
inline constexpr int kChangeCatalog = 32817;
inline constexpr int kImportCatalog = 32818;
inline constexpr int kOpenWithOther = 32820;
inline constexpr int kOpen = 32821;
// Four consecutive numbers, one for each program of the "Ouvrir avec" menu: kOpenWith1 + i for the
// i-th, with i from 0 to 3, so 32825 is the fourth; kFindWindow follows at 32826.
inline constexpr int kOpenWith1 = 32822;  // to 32825
inline constexpr int kFindWindow = 32826;
inline constexpr int kDuplicatesWindow = 32827;
inline constexpr int kExport = 32829;
inline constexpr int kAddBookmark = 32830;
inline constexpr int kEditBookmarks = 32831;
inline constexpr int kBookmarksBar = 32832;
inline constexpr int kInfoPalette = 32834;
inline constexpr int kApplicationsList = 32837;
// kAddDriveA + n - 1 for drive number n (1 = A:): D:, number 4, is 32846 and Z: is 32868.
// kMarksEditor follows at 32869, so the range has no room to grow.
inline constexpr int kAddDriveA = 32843;  // to 32868 for Z:
inline constexpr int kMarksEditor = 32869;
// The marks editor's own menu.
inline constexpr int kNewMark = 32870;
inline constexpr int kDeleteMark = 32871;
inline constexpr int kCloseMarksEditor = 32872;
inline constexpr int kRenameMark = 32873;
inline constexpr int kFindVolume = 32875;
inline constexpr int kVolumeSearchWindow = 32876;
inline constexpr int kPreferences = 32879;
inline constexpr int kPicturesWindow = 32881;
inline constexpr int kQuit = 32882;
inline constexpr int kNewWindowKey = 32915;
inline constexpr int kAddFolder = 32918;      // "Ajouter un dossier...": the folder chooser
inline constexpr int kReloadCatalog = 32919;  // "Actualiser" (F5): the catalog read again
// Declared after 32918 and 32919 though its value is lower.
inline constexpr int kInformationWindow = 32917;
// The picture window's menu 225 and tool bar.
inline constexpr int kClosePictureWindow = 32880;
inline constexpr int kPicturesByVolumes = 32883;
inline constexpr int kPicturesByMarks = 32884;
inline constexpr int kToggleProportional = 32886;
inline constexpr int kToggleThumbnailInfos = 32887;
inline constexpr int kToggleSubFolders = 32888;
inline constexpr int kFindOriginal = 32889;
inline constexpr int kRemoveFromStores = 32890;
inline constexpr int kOpenLibrary = 32891;
inline constexpr int kNewLibrary = 32892;
inline constexpr int kUpdateVolumePictures = 32893;
inline constexpr int kDeleteVolumePictures = 32894;
inline constexpr int kCleanPictureStores = 32895;
inline constexpr int kPrintPictures = 32896;
inline constexpr int kPrintPictureSelection = 32897;
// The picture library window's menu 262 and tool bar.
inline constexpr int kCloseLibrary = 32898;
inline constexpr int kToggleLibraryInfos = 32899;
inline constexpr int kFindLibraryOriginal = 32900;
inline constexpr int kPrintLibrary = 32901;
inline constexpr int kDeleteLibraryEntries = 32902;
inline constexpr int kNewPictureWindow = 32903;
inline constexpr int kFindPictures = 32904;
// 32835 sits next to kInfoPalette's 32834, not with the picture numbers around it.
inline constexpr int kPictureInfoPalette = 32835;
// A separate block from 57600 to 59393, far from the 327xx–329xx numbers above.
inline constexpr int kNewWindow = 57600;
inline constexpr int kPrint = 57607;
inline constexpr int kAbout = 57664;
inline constexpr int kHelp = 57667;
inline constexpr int kToolBar = 59392;
inline constexpr int kStatusBar = 59393;

}  // namespace orvanex::cmd
