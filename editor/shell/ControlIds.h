#pragma once

namespace kitmoor {

// The ids of the catalog home's and the car editor's controls. Drawing, hit tests, the focus walk,
// activation and the scripted drivers all name a control by these numbers.
struct ControlId {
    enum : int {
        SaveCar = 7,
        TestDrive = 8,
        Undo = 9,
        BaseCalibration = 10,
        DiscardChanges = 11,
        CloseEditor = 12,
        ViewThreeQuarter = 13,
        ViewFront = 14,
        ViewSide = 15,
        ViewTop = 16,
        ShowCollider = 17,
        GuidesThrough = 18,
        FrameCar = 19,
        // Headers of inspector sections 0 to 3.
        ColliderHeader = 20,
        FrontAxleHeader = 21,
        RearAxleHeader = 22,
        MountsHeader = 23,
        ShowBody = 24,
        ShowWheels = 25,
        ShowGuides = 26,
        BodyOpacity = 27,
        ViewRearThreeQuarter = 29,
        BackToCatalog = 30,
        CatalogSearch = 31,
        ClearSearch = 32,
        NewItem = 33,
        CarData = 34,
        CategoryPicker = 35,
        StatusFilter = 36,
        ShowCannon = 37,
        // Headers of inspector sections 4 and 5.
        BodyHeader = 38,
        PaintFinishHeader = 39,
        Equipment = 40,
        Duplicate = 41,
        GroundBody = 42,
        Compare = 43,
        SortOrder = 44,
        SectionList = 45,
        CompareSideBySide = 46,
        CompareOverlaid = 47,
        HideComparison = 48,
        InteriorEditor = 49,
        Redo = 50,
        RecalculateCollider = 51,
        GroundFrontAxle = 52,
        GroundRearAxle = 53,
        // The six rows of the catalog page, then their action buttons.
        FirstRow = 100,
        LastRow = 105,
        PreviousPage = 106,
        NextPage = 107,
        FirstRowAction = 110,
        LastRowAction = 115,
        KeepEditing = 200,
        ConfirmClose = 201,
        // Inspector fields 0 to 33.
        FirstField = 400,
        LastField = 433,
        // Catalog categories 0 to 9.
        FirstCategory = 500,
        LastCategory = 509,
        Account = 510,
        PublicationReview = 511,
        HomePromotions = 512,
        StudioSelector = 513,
    };

    static constexpr int RowsPerPage = 6;
    static constexpr int CategoryCount = 10;
    static constexpr int FieldCount = LastField - FirstField + 1;

    static constexpr bool Field(int id) { return id >= FirstField && id <= LastField; }
};

} // namespace kitmoor
