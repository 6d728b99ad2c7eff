// The schema steps of the inventory area: the drug name search of the stock pickers.
#include "pharmacy/pharmacy.h"

namespace business {

SchemaSteps inventorySchema() {
  return {
      // The stock pickers search drug names by any part, kept by triggers whichever code writes a
      // record: a trigram index for three characters or more, and for one or two an index of single
      // characters (the first 24 of each name, spaced, so that a phrase of them is a part of the name).
      {7, R"(
CREATE VIRTUAL TABLE goods_name_search USING fts5(project_name, product_name, tokenize = 'trigram');
INSERT INTO goods_name_search (rowid, project_name, product_name) SELECT id, project_name, product_name FROM goods;
CREATE TRIGGER goods_name_search_insert AFTER INSERT ON goods BEGIN
  INSERT INTO goods_name_search (rowid, project_name, product_name) VALUES (new.id, new.project_name, new.product_name);
END;
CREATE TRIGGER goods_name_search_update AFTER UPDATE OF project_name, product_name ON goods BEGIN
  UPDATE goods_name_search SET project_name = new.project_name, product_name = new.product_name WHERE rowid = new.id;
END;
CREATE TRIGGER goods_name_search_delete AFTER DELETE ON goods BEGIN
  DELETE FROM goods_name_search WHERE rowid = old.id;
END;
CREATE VIEW goods_name_characters AS SELECT id,
  substr(project_name, 1, 1) || ' ' || substr(project_name, 2, 1) || ' ' || substr(project_name, 3, 1) || ' ' || substr(project_name, 4, 1) || ' ' ||
  substr(project_name, 5, 1) || ' ' || substr(project_name, 6, 1) || ' ' || substr(project_name, 7, 1) || ' ' || substr(project_name, 8, 1) || ' ' ||
  substr(project_name, 9, 1) || ' ' || substr(project_name, 10, 1) || ' ' || substr(project_name, 11, 1) || ' ' || substr(project_name, 12, 1) || ' ' ||
  substr(project_name, 13, 1) || ' ' || substr(project_name, 14, 1) || ' ' || substr(project_name, 15, 1) || ' ' || substr(project_name, 16, 1) || ' ' ||
  substr(project_name, 17, 1) || ' ' || substr(project_name, 18, 1) || ' ' || substr(project_name, 19, 1) || ' ' || substr(project_name, 20, 1) || ' ' ||
  substr(project_name, 21, 1) || ' ' || substr(project_name, 22, 1) || ' ' || substr(project_name, 23, 1) || ' ' || substr(project_name, 24, 1) || ' ' || char(57344) || ' ' ||
  substr(product_name, 1, 1) || ' ' || substr(product_name, 2, 1) || ' ' || substr(product_name, 3, 1) || ' ' || substr(product_name, 4, 1) || ' ' ||
  substr(product_name, 5, 1) || ' ' || substr(product_name, 6, 1) || ' ' || substr(product_name, 7, 1) || ' ' || substr(product_name, 8, 1) || ' ' ||
  substr(product_name, 9, 1) || ' ' || substr(product_name, 10, 1) || ' ' || substr(product_name, 11, 1) || ' ' || substr(product_name, 12, 1) || ' ' ||
  substr(product_name, 13, 1) || ' ' || substr(product_name, 14, 1) || ' ' || substr(product_name, 15, 1) || ' ' || substr(product_name, 16, 1) || ' ' ||
  substr(product_name, 17, 1) || ' ' || substr(product_name, 18, 1) || ' ' || substr(product_name, 19, 1) || ' ' || substr(product_name, 20, 1) || ' ' ||
  substr(product_name, 21, 1) || ' ' || substr(product_name, 22, 1) || ' ' || substr(product_name, 23, 1) || ' ' || substr(product_name, 24, 1) AS characters
FROM goods;
CREATE VIRTUAL TABLE goods_name_chars USING fts5(characters, tokenize = 'unicode61');
INSERT INTO goods_name_chars (rowid, characters) SELECT id, characters FROM goods_name_characters;
CREATE TRIGGER goods_name_chars_insert AFTER INSERT ON goods BEGIN
  INSERT INTO goods_name_chars (rowid, characters) SELECT id, characters FROM goods_name_characters WHERE id = new.id;
END;
CREATE TRIGGER goods_name_chars_update AFTER UPDATE OF project_name, product_name ON goods BEGIN
  UPDATE goods_name_chars SET characters = (SELECT characters FROM goods_name_characters WHERE id = new.id)
  WHERE rowid = new.id;
END;
CREATE TRIGGER goods_name_chars_delete AFTER DELETE ON goods BEGIN
  DELETE FROM goods_name_chars WHERE rowid = old.id;
END;
)"},
  };
}

}  // namespace business
